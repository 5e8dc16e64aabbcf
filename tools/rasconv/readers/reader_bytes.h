// Little-endian fields and sample scaling shared by the BMP, TGA and GIF
// readers.
#ifndef RASCONV_READER_BYTES_H
#define RASCONV_READER_BYTES_H

#include <stdint.h>

static inline uint32_t Le16(const uint8_t *p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
static inline uint32_t Le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A sample of `bits` bits (1 to 32) scaled to 0..255, rounded to nearest.
static inline uint8_t ScaleToByte(uint32_t value, uint32_t bits) {
  if (bits == 8) return static_cast<uint8_t>(value);
  uint64_t max = (static_cast<uint64_t>(1) << bits) - 1;
  return static_cast<uint8_t>((value * 255ull + max / 2) / max);
}

#endif
