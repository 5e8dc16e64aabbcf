#include "sunraster/encode.h"

#include <emmintrin.h>
#include <string.h>

#include "sunraster/format.h"

// The scans compare 16 bytes at a time.  Every x86 processor that runs the
// host's Windows has SSE2; the attribute lets a plain i686 build use it here.
#if defined(__GNUC__)
#define SSE2_FN __attribute__((target("sse2")))
#else
#define SSE2_FN
#endif

namespace {

const uint8_t ESC = RAS_ESCAPE;

// Copies the bytes from input[i] on that are single-byte tokens as they
// stand (neither 0x80 nor equal to their successor) and returns the index of
// the first byte that is not.  The last input byte always stops the span: it
// has no successor to compare with.
SSE2_FN inline uint32_t CopyLiterals(const uint8_t *in, uint32_t i, uint32_t n, uint8_t **out) {
  uint8_t *o = *out;
  const __m128i esc = _mm_set1_epi8((char)ESC);
  while (n - i >= 17) {  // 16 bytes and their 16 successors
    __m128i x = _mm_loadu_si128((const __m128i *)(in + i));
    __m128i next = _mm_loadu_si128((const __m128i *)(in + i + 1));
    int stop = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, next), _mm_cmpeq_epi8(x, esc)));
    if (stop == 0) {
      _mm_storeu_si128((__m128i *)o, x);
      o += 16;
      i += 16;
      continue;
    }
    uint32_t k = (uint32_t)__builtin_ctz((unsigned)stop);
    memcpy(o, in + i, k);
    *out = o + k;
    return i + k;
  }
  while (i + 1 < n && in[i] != ESC && in[i] != in[i + 1]) *o++ = in[i++];
  *out = o;
  return i;
}

// The index of the first byte after input[i] that differs from it, or n.
SSE2_FN inline uint32_t RunEnd(const uint8_t *in, uint32_t i, uint32_t n) {
  const uint8_t v = in[i];
  const __m128i value = _mm_set1_epi8((char)v);
  ++i;
  while (n - i >= 16) {
    __m128i x = _mm_loadu_si128((const __m128i *)(in + i));
    int differ = _mm_movemask_epi8(_mm_cmpeq_epi8(x, value)) ^ 0xFFFF;
    if (differ != 0) return i + (uint32_t)__builtin_ctz((unsigned)differ);
    i += 16;
  }
  while (i < n && in[i] == v) ++i;
  return i;
}

// The tokens of one run of `length` (1 or more) bytes of value v.
inline uint8_t *PutRun(uint8_t *o, uint8_t v, uint32_t length, bool lastRun) {
  uint32_t repeat = length - 1;  // bytes beyond the first
  bool split = repeat >= 256;
  for (; repeat >= 256; repeat -= 256) {  // 80 FF v: 256 bytes each
    o[0] = ESC;
    o[1] = 0xFF;
    o[2] = v;
    o += 3;
  }
  if (repeat == 0) {  // one byte left
    *o++ = v;
    if (v == ESC) *o++ = 0;
  } else if (repeat == 1 && !split && !lastRun && v != ESC) {
    // A pair inside the stream is shorter as two literals; at the very end
    // and after a split it takes the three-byte token.
    o[0] = v;
    o[1] = v;
    o += 2;
  } else {
    o[0] = ESC;
    o[1] = (uint8_t)repeat;
    o[2] = v;
    o += 3;
  }
  return o;
}

}  // namespace

SSE2_FN int32_t EncodeRuns(const uint8_t *input, uint32_t n, uint8_t *output) {
  uint8_t *o = output;
  uint32_t i = 0;
  // Invariant: input[i] starts a run (it differs from the byte before it).
  while (i < n) {
    i = CopyLiterals(input, i, n, &o);  // stops at n - 1 at the latest
    uint32_t end = RunEnd(input, i, n);
    o = PutRun(o, input[i], end - i, end == n);
    i = end;
  }
  return (int32_t)(o - output);
}
