/*
 * Runs the PNG reader and the JPEG check under one fixed set of options and folds their seven
 * result kinds into four image statuses; the cause text is dropped. A PNG that reads well then
 * goes through a widening step, so a two-channel image reaches the caller with four. The
 * transparency the reader reports is not passed on.
 */
#include "tools/rasconv/read_bridge.h"

#include "tools/rasconv/jpeg_check.h"
#include "tools/rasconv/png_reader.h"

namespace {

// No pixel limit yet: the data ratio alone refuses bombs.
const ReadOptions TODAY = {0, false};

// Grey with alpha as colour with alpha, in place of the two channels.
bool WidenGreyAlpha(Image *image) {
  if (image->channels != 2) return true;
  Image rgba;
  if (!ImageAllocate(&rgba, image->width, image->height, 4)) return false;
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < n; i++) {
    uint8_t *out = rgba.pixels + 4 * i, grey = image->pixels[2 * i];
    out[0] = out[1] = out[2] = grey;
    out[3] = image->pixels[2 * i + 1];
  }
  rgba.sourceDepth = image->sourceDepth;
  // The old pixels go before the struct is overwritten, since the assignment loses the last
  // pointer to them.
  ImageFree(image);
  *image = rgba;
  return true;
}

}  // namespace

ImageStatus ImageStatusOf(ReadKind kind) {
  switch (kind) {
    case READ_OK: return IMAGE_OK;
    case READ_NOT_THIS_FORMAT:
    case READ_UNSUPPORTED: return IMAGE_NOT_RECOGNISED;
    case READ_NO_MEMORY: return IMAGE_NO_MEMORY;
    case READ_TOO_LARGE:
    case READ_TRUNCATED:
    case READ_CORRUPT: return IMAGE_CORRUPT;
  }
  return IMAGE_CORRUPT;
}

ImageStatus ReadPngImage(const uint8_t *data, uint32_t size, Image *image) {
  PngTransparency transparency;
  ReadResult result = ReadPng(data, size, &TODAY, image, &transparency);
  if (result.kind != READ_OK) return ImageStatusOf(result.kind);
  if (WidenGreyAlpha(image)) return IMAGE_OK;
  // A failed widening leaves the image as read, so its pixels are still to be freed here.
  ImageFree(image);
  return IMAGE_NO_MEMORY;
}

ImageStatus CheckJpegImage(const uint8_t *data, uint32_t size) {
  return ImageStatusOf(CheckJpeg(data, size, &TODAY).kind);
}
