// One fuzz step of the converter's BMP, TGA and GIF readers: an option
// byte (bit 0 keeps damaged images, bits 1 and 2 choose a pixel limit,
// which while fuzzing grows with the file: check.h's PixelLimit; with the
// host's full limits, rasconv's default limit instead), then the file.  A
// refusal leaves no pixels; an image, whole or padded,
// keeps to the limits and has every pixel byte readable.
#ifndef SUNRAS_FUZZ_READER_CHECK_H
#define SUNRAS_FUZZ_READER_CHECK_H

#include "fuzz/check.h"
#include "fuzz/native_host.h"
#include "tools/rasconv/readers/read_result.h"

typedef ReadResult (*ReaderFn)(const uint8_t *, uint32_t, const ReadOptions *, Image *);

inline int FuzzReader(const uint8_t *data, size_t size, ReaderFn read, uint32_t ratio) {
  if (size > 0x7FFFFFF0u) return 0;
  Input in = {data, size};
  uint8_t option = in.Byte();
  static const uint64_t limits[4] = {0, 64, 4096, 1u << 22};
  const uint64_t full = 1u << 30;  // rasconv's default --max-pixels
  ReadOptions options = {NativeHost::FullLimits() ? full : PixelLimit(limits[option >> 1 & 3], in.size),
                         (option & 1) != 0};
  Image image;
  ReadResult r = read(in.data, static_cast<uint32_t>(in.size), &options, &image);
  ReadSettle(&r, &image);
  FUZZ_CHECK(r.kind >= READ_OK && r.kind <= READ_NO_MEMORY);
  FUZZ_CHECK((r.kind == READ_OK) == (r.cause[0] == 0));
  if (r.kind != READ_OK && !r.padded) {
    FUZZ_CHECK(image.pixels == nullptr && image.paletteCount == 0);
    return 0;
  }
  FUZZ_CHECK(!r.padded || (options.keepDamaged && r.rowsMissing < r.rows));
  FUZZ_CHECK(image.pixels != nullptr && image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.channels == 1 || image.channels == 3 || image.channels == 4);
  FUZZ_CHECK(image.paletteCount >= 0 && image.paletteCount <= 256);
  FUZZ_CHECK(image.paletteCount == 0 || image.channels == 1);
  FUZZ_CHECK(image.sourceDepth == 1 || image.sourceDepth == 4 || image.sourceDepth == 8 ||
             image.sourceDepth == 24 || image.sourceDepth == 32);
  uint64_t pixels = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
  FUZZ_CHECK(options.maxPixels == 0 || pixels <= options.maxPixels);
  FUZZ_CHECK(pixels <= READ_RATIO_FLOOR || pixels <= static_cast<uint64_t>(in.size) * ratio);
  Sink(image.pixels, static_cast<size_t>(pixels) * static_cast<size_t>(image.channels));
  ImageFree(&image);
  return 0;
}

#endif
