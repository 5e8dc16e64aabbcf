// Big-endian 32-bit words, as PNG and Sun raster headers store them.
#ifndef RASCONV_BIG_ENDIAN_H
#define RASCONV_BIG_ENDIAN_H

#include <stdint.h>

static inline uint32_t Big32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

static inline void PutBig32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

#endif
