// The converter's in-memory images and the files it reads besides Sun
// raster: PNG, JPEG, BMP, TGA and GIF through stb, and the netpbm formats
// PBM, PGM, PPM and PAM through the converter's own reader.
#ifndef RASCONV_IMAGE_H
#define RASCONV_IMAGE_H

#include <stdint.h>

struct Image {
  int32_t width;
  int32_t height;
  int32_t channels;     // 1 grey, 3 red-green-blue, 4 red-green-blue-alpha
  int32_t sourceDepth;  // the depth the file had: 1 for PBM, 8 grey, 24 colour, 32 with alpha
  uint8_t *pixels;      // width * height * channels bytes, top row first
  // An indexed image (an indexed PNG) has one channel of palette indices and
  // paletteCount entries (red, green, blue) in the file's order; 0 otherwise.
  int32_t paletteCount;
  uint8_t palette[256][3];
};

// Allocates zeroed pixels; false when the size does not fit or memory runs out.
bool ImageAllocate(Image *image, int32_t width, int32_t height, int32_t channels);
void ImageFree(Image *image);

enum ImageStatus {
  IMAGE_OK,
  IMAGE_CANNOT_OPEN,     // with a system error
  IMAGE_NOT_RECOGNISED,  // none of the formats read
  IMAGE_CORRUPT,         // recognised but unreadable or cut short
  IMAGE_NO_MEMORY,
  IMAGE_CANNOT_CREATE,  // with a system error
  IMAGE_CANNOT_WRITE,   // with a system error
  IMAGE_CANNOT_REPLACE, // the finished output could not take the target's place; with a system error
};

// Reads any image of the formats above, judged by the content; "-" reads
// standard input.
ImageStatus ReadImage(const char *path, Image *image, uint32_t *systemError);

// Expands an indexed image to red-green-blue in place of its indices.
bool ImageExpandPalette(Image *image);

// Rec. 601 luma of a red-green-blue triple, rounded.
static inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

#endif
