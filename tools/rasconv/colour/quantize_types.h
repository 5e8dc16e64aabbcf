// The quantizer's types: what it reduces, where its work memory comes from
// and what it gives back.  Shared by the entry point (quantize.h) and its
// parts (adaptive_palette.h, nearest.h).
#ifndef RASCONV_QUANTIZE_TYPES_H
#define RASCONV_QUANTIZE_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

// Where work memory comes from; null functions (or a null allocator) mean
// malloc and free.
struct QuantizeAllocator {
  void *(*allocate)(void *context, size_t bytes);
  void (*release)(void *context, void *block);
  void *context;
};

struct QuantizeSource {
  const uint8_t *pixels;  // rows of width * channels bytes, top row first
  int32_t width;
  int32_t height;
  int32_t channels;  // 3 red-green-blue, 4 with alpha (alpha plays no part)
};

struct QuantizePalette {
  int32_t count;
  uint8_t colours[256][3];  // red, green, blue; sorted by 0xRRGGBB
  bool exact;               // the image's own colours, every pixel unchanged
};

enum QuantizeStatus {
  QUANTIZE_OK,
  QUANTIZE_BAD_ARGUMENT,  // no pixels, channels not 3 or 4, count outside 2..256
  QUANTIZE_TOO_LARGE,     // the pixel bytes or a work buffer do not fit the size limit
  QUANTIZE_NO_MEMORY,
};

inline void *QuantizeAllocate(const QuantizeAllocator *allocator, size_t bytes) {
  if (allocator && allocator->allocate) return allocator->allocate(allocator->context, bytes);
  return malloc(bytes);
}

inline void QuantizeRelease(const QuantizeAllocator *allocator, void *block) {
  if (!block) return;
  if (allocator && allocator->release)
    allocator->release(allocator->context, block);
  else
    free(block);
}

inline uint32_t PackedRgb(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

#endif
