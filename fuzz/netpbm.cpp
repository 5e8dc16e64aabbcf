// The converter's netpbm and PAM reader on any bytes: it either refuses them
// with no pixels left behind or gives an image whose every pixel byte is
// readable, in a layout the converter knows.
#include <stdlib.h>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "tools/rasconv/readers/netpbm.h"

namespace {

void ReadOnce(const uint8_t *data, size_t size, bool keepDamaged) {
  Image image;
  const ReadOptions options = {0, keepDamaged};
  ReadResult r = ReadNetpbm(data, static_cast<uint32_t>(size), &options, &image);
  ReadSettle(&r, &image);
  FUZZ_CHECK((r.kind == READ_OK) == (r.cause[0] == 0));
  if (r.kind != READ_OK && !r.padded) {
    FUZZ_CHECK(image.pixels == nullptr);
    return;
  }
  // Padded: rows cut (truncated) or a plain raster broken by a bad token (corrupt).
  FUZZ_CHECK(!r.padded || (keepDamaged && (r.kind == READ_TRUNCATED || r.kind == READ_CORRUPT) &&
                           r.rowsMissing < r.rows));
  FUZZ_CHECK(image.pixels != nullptr && image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.channels == 1 || image.channels == 3 || image.channels == 4);
  FUZZ_CHECK(image.sourceDepth == 1 || image.sourceDepth == 8 || image.sourceDepth == 24 ||
             image.sourceDepth == 32);
  FUZZ_CHECK(image.paletteCount == 0);
  // Every sample came from at least one bit of input; a padded image is
  // bounded by the ratio rule.
  size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  size_t bytes = pixels * static_cast<size_t>(image.channels);
  FUZZ_CHECK(r.padded ? pixels <= READ_RATIO_FLOOR || pixels <= size * 8 : bytes / 4 <= size * 8);
  Sink(image.pixels, bytes);
  ImageFree(&image);
}

}  // namespace

int FuzzNetpbm(const uint8_t *data, size_t size) {
  if (size > 0x7FFFFFF0u) return 0;
  ReadOnce(data, size, false);
  ReadOnce(data, size, true);
  return 0;
}
