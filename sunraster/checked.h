// Overflow-checked size arithmetic.  Every buffer size and file offset the
// codec computes from header or host values goes through these, so that no
// size can wrap 32 bits.  Sizes are capped at INT32_MAX because the I/O
// functions and the kernel allocator take 32-bit signed counts.
#ifndef SUNRAS_CHECKED_H
#define SUNRAS_CHECKED_H

#include <stdint.h>

static const uint32_t SIZE_LIMIT = 0x7FFFFFFFu;

// *out = a * b; false when the product exceeds SIZE_LIMIT.
static inline bool SizeMul(uint32_t a, uint32_t b, uint32_t *out) {
  uint64_t p = (uint64_t)a * b;
  if (p > SIZE_LIMIT) return false;
  *out = (uint32_t)p;
  return true;
}

// *out = a + b; false when the sum exceeds SIZE_LIMIT.
static inline bool SizeAdd(uint32_t a, uint32_t b, uint32_t *out) {
  uint64_t s = (uint64_t)a + b;
  if (s > SIZE_LIMIT) return false;
  *out = (uint32_t)s;
  return true;
}

#endif
