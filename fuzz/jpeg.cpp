// The converter's JPEG reader, libjpeg-turbo under it, on any bytes: an
// option byte (bit 0 keeps damaged images, bits 1 and 2 choose a pixel
// limit), then the file.  The library's errors come back through the
// reader's one way out (no leak, no pixels left behind), a refusal names
// its cause, and an image, whole or kept damaged, keeps to the limits with
// every pixel byte readable.  The limits keep each input's work small: a
// progressive file is a pass over the whole image per scan, so while
// fuzzing the limit also grows with the file (check.h's PixelLimit).
#include "fuzz/check.h"
#include "fuzz/native_host.h"
#include "fuzz/targets.h"
#include "tools/rasconv/readers/jpeg.h"
#include "tools/rasconv/readers/jpeg_library.h"

int FuzzJpeg(const uint8_t *data, size_t size) {
  if (size > 0x7FFFFFF0u) return 0;
  // While fuzzing, a file's first KiB: each scan is a pass over the
  // image, and a larger input holds more scans than a small image needs
  // (its work grew as the corpus grew; the replay with full limits reads
  // every input whole).
  const size_t FUZZ_BYTES = 1024;
  if (!NativeHost::FullLimits() && size > FUZZ_BYTES) size = FUZZ_BYTES;
  Input in = {data, size};
  uint8_t option = in.Byte();
  static const uint64_t limits[4] = {1u << 16, 64, 4096, 1u << 12};
  ReadOptions options = {PixelLimit(limits[option >> 1 & 3], in.size), (option & 1) != 0};
  Image image;
  ReadResult r = ReadJpeg(in.data, static_cast<uint32_t>(in.size), &options, &image);
  ReadSettle(&r, &image);
  FUZZ_CHECK(r.kind >= READ_OK && r.kind <= READ_NO_MEMORY);
  FUZZ_CHECK((r.kind == READ_OK) == (r.cause[0] == 0));
  if (r.kind != READ_OK && !r.padded) {
    FUZZ_CHECK(image.pixels == nullptr);
    return 0;
  }
  FUZZ_CHECK(!r.padded || (options.keepDamaged && r.rowsMissing < r.rows &&
                           (r.kind == READ_TRUNCATED || r.kind == READ_CORRUPT)));
  FUZZ_CHECK(image.pixels != nullptr && image.width > 0 && image.height > 0);
  FUZZ_CHECK((image.channels == 1 && image.sourceDepth == 8) || (image.channels == 3 && image.sourceDepth == 24));
  FUZZ_CHECK(image.paletteCount == 0);
  uint64_t pixels = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
  FUZZ_CHECK(pixels <= options.maxPixels);
  Sink(image.pixels, static_cast<size_t>(pixels) * static_cast<size_t>(image.channels));
  ImageFree(&image);
  return 0;
}
