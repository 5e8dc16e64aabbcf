// The converter's in-memory images and the files it reads and writes besides
// Sun raster: PNG (through stb), and the netpbm formats PBM, PGM, PPM, PAM.
#ifndef RASCONV_IMAGE_H
#define RASCONV_IMAGE_H

#include <stdint.h>

struct Image {
  int32_t width;
  int32_t height;
  int32_t channels;     // 1 grey, 3 red-green-blue, 4 red-green-blue-alpha
  int32_t sourceDepth;  // the depth the file had: 1 for PBM, 8 grey, 24 colour, 32 with alpha
  uint8_t *pixels;      // width * height * channels bytes, top row first
};

// Allocates zeroed pixels; false when the size does not fit or memory runs out.
bool ImageAllocate(Image *image, int32_t width, int32_t height, int32_t channels);
void ImageFree(Image *image);

enum ImageStatus {
  IMAGE_OK,
  IMAGE_CANNOT_OPEN,     // with a system error
  IMAGE_NOT_RECOGNISED,  // not PNG, PBM, PGM or PPM
  IMAGE_CORRUPT,         // recognised but unreadable or cut short
  IMAGE_NO_MEMORY,
  IMAGE_CANNOT_CREATE,  // with a system error
  IMAGE_CANNOT_WRITE,   // with a system error
};

// Reads PNG, PBM, PGM or PPM (raw or plain), judged by the content.
ImageStatus ReadImage(const char *path, Image *image, uint32_t *systemError);

// Writes by the file name's extension: .png, .ppm, .pgm or .pam.  A PPM is
// always colour, a PGM always grey (colour reduced to luma); PNG and PAM
// follow the image.
enum OutputKind { OUTPUT_NONE, OUTPUT_PNG, OUTPUT_PPM, OUTPUT_PGM, OUTPUT_PAM };
OutputKind OutputKindOf(const char *path);
ImageStatus WriteImage(const char *path, OutputKind kind, const Image *image,
                       uint32_t *systemError);

// Rec. 601 luma of a red-green-blue triple, rounded.
static inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

#endif
