// The benchmarks' test images: scenes drawn pixel by pixel, the same at
// every run (their noise comes from a seeded generator, drawn in row order),
// and the ordered dither that makes a 1-bit image of an 8-bit one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "testkit/bytes.h"

class Scene {
 public:
  explicit Scene(uint32_t seed) : noise_(seed) {}
  // A photograph-like scene: a sky band (a smooth gradient with light noise:
  // many short runs), a clipped highlight (long runs) and textured ground
  // (noise of a few levels: long literal stretches, few runs).
  uint8_t Photo(uint32_t x, uint32_t y, int channel);
  // Smooth gradients with light noise everywhere: a run every ten bytes or so.
  uint8_t SmoothNoisy(uint32_t x, uint32_t y, int channel);

 private:
  uint32_t Random();
  uint32_t noise_;
};

// A few large areas of one value each.
uint8_t FlatAreas(uint32_t x, uint32_t y);

// width × height pixels of `channels` bytes each in rows of `stride` bytes
// (the rest of a row zero); byte c of pixel (x, y) is pixel(x, y, c), drawn
// in row order.
template <typename Pixel>
Bytes Draw(uint32_t width, uint32_t height, int channels, uint32_t stride, Pixel pixel) {
  Bytes b((size_t)stride * height, 0);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++)
      for (int c = 0; c < channels; c++) b[(size_t)y * stride + (size_t)x * channels + c] = pixel(x, y, c);
  return b;
}

// An ordered dither of an 8-bit image (rows of `grayStride` bytes) to 1 bit
// in rows of `stride` bytes; bit 1 is black.
Bytes Dither(const Bytes &gray, uint32_t grayStride, uint32_t width, uint32_t height, uint32_t stride);
