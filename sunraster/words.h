// Four bytes at a time in a general register, for the portable run-length
// scans.  Byte 0 of a word is the first in memory (x86 is little-endian).
#ifndef SUNRAS_WORDS_H
#define SUNRAS_WORDS_H

#include <stdint.h>
#include <string.h>

static inline uint32_t LoadWord(const uint8_t *p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

static inline void StoreWord(uint8_t *p, uint32_t w) { memcpy(p, &w, 4); }

static inline uint32_t RepeatByte(uint8_t b) { return b * 0x01010101u; }

// Non-zero when w has a zero byte; the lowest high bit set then marks the
// first zero byte (bits above it may be set for bytes that are not zero, so
// only the first one counts, also in an OR of such masks).
static inline uint32_t ZeroBytes(uint32_t w) { return (w - 0x01010101u) & ~w & 0x80808080u; }

// Index (0-3) of the first byte whose high bit is set in a non-zero mask.
static inline uint32_t FirstByte(uint32_t mask) { return (uint32_t)__builtin_ctz(mask) >> 3; }

#endif
