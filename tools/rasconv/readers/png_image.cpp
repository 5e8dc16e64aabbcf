/*
 * Turns what ReadPng delivers into an image whose transparency, where it has any, sits in a fourth
 * channel. Indices are checked against the palette first, while the pixels are still indices.
 * Widen then swaps in a new buffer for grey with alpha, a palette with alpha entries or a key
 * colour; other images pass through unchanged.
 */
#include "tools/rasconv/readers/png_image.h"

#include <string.h>

#include "tools/rasconv/readers/png_reader.h"

namespace {

// Grey, grey with alpha, colour or indexed pixels as colour with alpha.
bool Widen(Image *image, const PngTransparency &t) {
  Image rgba;
  if (!ImageAllocate(&rgba, image->width, image->height, 4)) return false;
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  const int32_t channels = image->channels;
  const bool indexed = image->paletteCount > 0;
  for (size_t i = 0; i < n; i++) {
    const uint8_t *p = image->pixels + i * static_cast<size_t>(channels);
    uint8_t *out = rgba.pixels + 4 * i;
    if (indexed) {  // an index beyond the palette is opaque black
      // The colour is not written for an index past the palette, so its black relies on
      // ImageAllocate giving zeroed pixels.
      if (p[0] < image->paletteCount) memcpy(out, image->palette[p[0]], 3);
      out[3] = p[0] < t.paletteAlphaCount ? t.paletteAlpha[p[0]] : 255;
    } else if (channels <= 2) {
      out[0] = out[1] = out[2] = p[0];
      out[3] = channels == 2 ? p[1] : t.hasKey && p[0] == t.key[0] ? 0 : 255;
    } else {
      memcpy(out, p, 3);
      out[3] = t.hasKey && !memcmp(p, t.key, 3) ? 0 : 255;
    }
  }
  rgba.sourceDepth = 32;
  ImageFree(image);
  *image = rgba;
  return true;
}

}  // namespace

ReadResult ReadPngImage(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  PngTransparency t;
  memset(&t, 0, sizeof t);
  ReadResult r = ReadPng(data, size, options, image, &t);
  if (r.kind != READ_OK && !r.padded) return r;
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  // A padded result skips this check, which would replace its cause and reset rowsMissing to 0.
  // Index damage that is kept returns true and goes on to Widen.
  if (r.kind == READ_OK && image->paletteCount > 0 &&
      !ReadCheckIndices(&r, options, image, image->pixels, n, static_cast<uint32_t>(image->paletteCount), -1))
    return r;
  bool transparent = (image->paletteCount > 0 && t.paletteAlphaCount > 0) || (image->paletteCount == 0 && t.hasKey);
  if ((image->channels != 2 && !transparent) || Widen(image, t)) return r;
  ReadFail(&r, READ_NO_MEMORY, "out of memory (%d x %d pixels)", image->width, image->height);
  // ReadFail leaves padded as it was, and true would offer the caller pixels that were never
  // widened.
  r.padded = false;
  return r;
}
