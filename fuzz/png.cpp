// The converter's PNG reader on any bytes: a sound image has every pixel
// byte readable in a layout the converter knows; a refused one leaves no
// pixels behind unless it was kept padded, and then names its damage.
#include <string.h>

#include "fuzz/check.h"
#include "fuzz/native_host.h"
#include "fuzz/targets.h"
#include "tools/rasconv/readers/png_reader.h"

int FuzzPng(const uint8_t *data, size_t size) {
  if (size > 0x7FFFFFF0u) return 0;
  // The input's length picks whether damaged images are kept; the limit
  // keeps every image within the fuzzer's memory (with the host's full
  // limits, rasconv's default limit).
  ReadOptions options = {NativeHost::FullLimits() ? 1u << 30 : 1u << 24, (size & 1) != 0};
  Image image;
  PngTransparency transparency;
  ReadResult result = ReadPng(data, static_cast<uint32_t>(size), &options, &image, &transparency);
  ReadSettle(&result, &image);
  bool ok = result.kind == READ_OK;
  FUZZ_CHECK(!ok || (result.cause[0] == 0 && !result.padded));
  if (!ok) {
    FUZZ_CHECK(result.cause[0] != 0);
    FUZZ_CHECK((image.pixels != nullptr) == result.padded);
    FUZZ_CHECK(!result.padded || (options.keepDamaged && (result.kind == READ_TRUNCATED || result.kind == READ_CORRUPT)));
    FUZZ_CHECK(result.rowsMissing <= result.rows);
    if (!image.pixels) return 0;
  }
  FUZZ_CHECK(image.pixels != nullptr && image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.channels >= 1 && image.channels <= 4);
  FUZZ_CHECK(image.sourceDepth == 1 || image.sourceDepth == 4 || image.sourceDepth == 8 ||
             image.sourceDepth == 24 || image.sourceDepth == 32);
  FUZZ_CHECK(image.paletteCount >= 0 && image.paletteCount <= 256);
  FUZZ_CHECK(image.paletteCount == 0 || image.channels == 1);
  FUZZ_CHECK(transparency.paletteAlphaCount == 0 || image.paletteCount > 0);
  FUZZ_CHECK(transparency.paletteAlphaCount <= 256);
  FUZZ_CHECK(static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) <= options.maxPixels);
  size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                 static_cast<size_t>(image.channels);
  Sink(image.pixels, bytes);
  ImageFree(&image);
  return 0;
}
