// The folder base/: what every other folder of rasconv shares, the images
// read, the outcome of a command, UTF-8, buffers, failable memory and threads.
// Uses nothing of rasconv; only the C and C++ runtime.
//
// The converter's in-memory images: the pixels of a file it read (image_file.h)
// on their way to a save.  Portable, so that the netpbm reader builds in the
// native sanitizer lane as well.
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

// The palette entries an indexed image needs: its own, or as many as its
// highest index reaches when that lies beyond them (0 when not indexed).
int32_t ImageIndexEntries(const Image *image);

// Expands an indexed image to red-green-blue in place of its indices.
bool ImageExpandPalette(Image *image);

// Rec. 601 luma of a red-green-blue triple, rounded.
static inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

#endif
