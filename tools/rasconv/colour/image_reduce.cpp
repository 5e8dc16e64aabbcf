/*
 * Quantizes a colour image into a separate one-channel buffer and swaps it in only after Quantize
 * succeeds, so a failure leaves the image as it was.
 */
#include "tools/rasconv/colour/image_reduce.h"

#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/colour/quantize.h"

bool ImageReduceColours(Image *image, int32_t colours, bool dither) {
  if (image->channels < 3 || image->paletteCount > 0) return true;
  Image indexed;
  if (!ImageAllocate(&indexed, image->width, image->height, 1)) return false;
  QuantizeSource source = {image->pixels, image->width, image->height, image->channels};
  QuantizePalette palette;
  if (Quantize(&source, colours, dither, nullptr, indexed.pixels, &palette) != QUANTIZE_OK) {
    ImageFree(&indexed);
    return false;
  }
  // From here the image owns the index buffer, so indexed must not be freed.
  free(image->pixels);
  image->pixels = indexed.pixels;
  image->channels = 1;
  image->paletteCount = palette.count;
  memcpy(image->palette, palette.colours, sizeof palette.colours[0] * static_cast<size_t>(palette.count));
  return true;
}
