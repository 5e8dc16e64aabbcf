/*
 * Pixels live in one calloc block that ImageAllocate makes and ImageFree releases. One channel
 * with a paletteCount above 0 marks palette indices, which ImageExpandPalette trades for colours
 * in a new block. ImageAllocate overwrites the pixels pointer without freeing it, so a filled
 * image needs ImageFree first.
 */
#include "tools/rasconv/base/image.h"

#include <stdlib.h>
#include <string.h>

#include "sunraster/checked.h"

bool ImageAllocate(Image *image, int32_t width, int32_t height, int32_t channels) {
  image->pixels = nullptr;
  image->width = width;
  image->height = height;
  image->channels = channels;
  image->paletteCount = 0;
  uint32_t row = 0, size = 0;
  if (width < 0 || height < 0) return false;
  if (!SizeMul(static_cast<uint32_t>(width), static_cast<uint32_t>(channels), &row) ||
      !SizeMul(row, static_cast<uint32_t>(height), &size))
    return false;
  image->pixels = static_cast<uint8_t *>(calloc(size ? size : 1, 1));
  return image->pixels != nullptr;
}

void ImageFree(Image *image) {
  free(image->pixels);
  image->pixels = nullptr;
}

int32_t ImageIndexEntries(const Image *image) {
  if (image->paletteCount <= 0 || image->channels != 1) return 0;
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  int32_t entries = image->paletteCount;
  // With 4 entries, an index of 9 raises the count to 10; at 256 no byte can reach higher, so the
  // scan stops.
  for (size_t i = 0; i < n && entries < 256; i++)
    if (image->pixels[i] >= entries) entries = image->pixels[i] + 1;
  return entries;
}

bool ImageExpandPalette(Image *image) {
  if (image->paletteCount <= 0 || image->channels != 1) return true;
  Image rgb;
  // On failure the indexed image is left unchanged.
  if (!ImageAllocate(&rgb, image->width, image->height, 3)) return false;
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < n; i++) {
    uint8_t index = image->pixels[i];
    // An index beyond the palette keeps its zeroed pixel, black.
    if (index < image->paletteCount) memcpy(rgb.pixels + 3 * i, image->palette[index], 3);
  }
  free(image->pixels);
  image->pixels = rgb.pixels;
  image->channels = 3;
  image->paletteCount = 0;
  return true;
}
