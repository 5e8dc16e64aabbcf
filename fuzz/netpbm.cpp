// The converter's netpbm and PAM reader on any bytes: it either refuses them
// with no pixels left behind or gives an image whose every pixel byte is
// readable, in a layout the converter knows.
#include <stdlib.h>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "tools/rasconv/netpbm.h"

int FuzzNetpbm(const uint8_t *data, size_t size) {
  if (size > 0x7FFFFFF0u) return 0;
  Image image;
  ImageStatus status = ReadNetpbm(data, static_cast<uint32_t>(size), &image);
  if (status != IMAGE_OK) {
    FUZZ_CHECK(image.pixels == nullptr);
    return 0;
  }
  FUZZ_CHECK(image.pixels != nullptr && image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.channels == 1 || image.channels == 3 || image.channels == 4);
  FUZZ_CHECK(image.sourceDepth == 1 || image.sourceDepth == 8 || image.sourceDepth == 24 ||
             image.sourceDepth == 32);
  FUZZ_CHECK(image.paletteCount == 0);
  // Every sample came from at least one bit of input.
  size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                 static_cast<size_t>(image.channels);
  FUZZ_CHECK(bytes / 4 <= size * 8);
  Sink(image.pixels, bytes);
  ImageFree(&image);
  return 0;
}
