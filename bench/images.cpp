/*
 * Computes the pixels of the test images and reduces 8-bit images to 1 bit. The Scene methods take
 * noise from a generator that advances with each draw, so a pixel depends on the seed and on the
 * noisy pixels requested before it. FlatAreas and Dither keep no state.
 */
#include "bench/images.h"

#include <math.h>

namespace {

uint8_t Clamp(int q) { return (uint8_t)(q < 0 ? 0 : q > 255 ? 255 : q); }

// -2..2 drawn evenly, pulled one step towards 0: mostly 0, sometimes ±1.
int LightNoise(uint32_t random) {
  // Remainders 0 to 4 end up as -1, 0, 0, 0, 1.
  int n = (int)(random % 5) - 2;
  return n > 0 ? n - 1 : n < 0 ? n + 1 : 0;
}

}  // namespace

uint32_t Scene::Random() {
  noise_ = noise_ * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so they are dropped.
  return noise_ >> 8;
}

uint8_t Scene::Photo(uint32_t x, uint32_t y, int channel) {
  if (y < 1000) return Clamp(150 + channel * 20 + (int)(y * 60 / 1000) + LightNoise(Random()));
  if ((x - 2800.0) * (x - 2800.0) + (y - 1800.0) * (y - 1800.0) < 500.0 * 500.0) return 255;
  double v = 128 + 70 * sin(x * 0.004 + channel + sin(y * 0.003) * 2) + 40 * cos(y * 0.005 - x * 0.001) +
             10 * sin(x * 0.3) * cos(y * 0.2);
  return Clamp((int)v + (int)(Random() % 7) - 3);
}

uint8_t Scene::SmoothNoisy(uint32_t x, uint32_t y, int channel) {
  double v = 128 + 70 * sin(x * 0.004 + channel + sin(y * 0.003) * 2) + 40 * cos(y * 0.005 - x * 0.001);
  return Clamp((int)v + LightNoise(Random()));
}

uint8_t FlatAreas(uint32_t x, uint32_t y) { return (uint8_t)(((x / 700) * 37 + (y / 900) * 91) & 0xFF); }

Bytes Dither(const Bytes &gray, uint32_t grayStride, uint32_t width, uint32_t height, uint32_t stride) {
  // Thresholds run from 0 * 16 + 8 = 8 to 15 * 16 + 8 = 248: gray 0 sets its bit everywhere, gray
  // 248 and above nowhere.
  static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Bytes bits((size_t)stride * height, 0);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++)
      if (gray[(size_t)y * grayStride + x] < BAYER[y & 3][x & 3] * 16 + 8)
        bits[(size_t)y * stride + x / 8] |= (uint8_t)(0x80 >> (x & 7));
  return bits;
}
