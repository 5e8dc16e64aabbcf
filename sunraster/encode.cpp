#include "sunraster/encode.h"

#include <string.h>

#include "sunraster/codec_path.h"
#include "sunraster/format.h"
#include "sunraster/simd.h"
#include "sunraster/words.h"

namespace {

const uint8_t ESC = RAS_ESCAPE;

// A byte is written as it stands unless it is 0x80, starts three or more
// equal bytes, or belongs to the input's last run: so lone bytes and pairs
// inside the stream are plain.  Such a stop always starts a run (had the
// byte before it been equal, that byte would have stopped the scan).

// Copies the plain bytes from input[i] on and returns the index of the first
// byte that is not plain (n - 1 at the latest).  Exact: writes only the
// bytes it copies.
SSE2_FN inline uint32_t CopyPlainSse2(const uint8_t *in, uint32_t i, uint32_t n, uint8_t **out) {
  uint8_t *o = *out;
  const __m128i esc = _mm_set1_epi8((char)ESC);
  while (n - i >= 18) {  // 16 bytes and two more to compare with
    __m128i x = _mm_loadu_si128((const __m128i *)(in + i));
    __m128i x1 = _mm_loadu_si128((const __m128i *)(in + i + 1));
    __m128i x2 = _mm_loadu_si128((const __m128i *)(in + i + 2));
    __m128i triple = _mm_and_si128(_mm_cmpeq_epi8(x, x1), _mm_cmpeq_epi8(x1, x2));
    int stop = _mm_movemask_epi8(_mm_or_si128(triple, _mm_cmpeq_epi8(x, esc)));
    if (stop != 0) {
      uint32_t k = (uint32_t)__builtin_ctz((unsigned)stop);
      memcpy(o, in + i, k);
      *out = o + k;
      return i + k;
    }
    _mm_storeu_si128((__m128i *)o, x);
    o += 16;
    i += 16;
  }
  // The tail, byte by byte.  A pair is plain only when a different byte
  // follows it: a pair that ends the input takes the three-byte token.
  for (; i + 1 < n && in[i] != ESC; ++i) {
    if (in[i] == in[i + 1] && (i + 2 >= n || in[i + 2] == in[i])) break;
    *o++ = in[i];
  }
  *out = o;
  return i;
}

// The index of the first byte after input[i] that differs from it, or n.
SSE2_FN inline uint32_t RunEndSse2(const uint8_t *in, uint32_t i, uint32_t n) {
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
  if (repeat - 2 < 254) {  // 3 to 256 bytes: the common case
    o[0] = ESC;
    o[1] = (uint8_t)repeat;
    o[2] = v;
    return o + 3;
  }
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

// The bulk of a long input, 32 bytes at a time.  The block's masks give
// every run start that stops the plain bytes and where each of those runs
// ends, so the tokens of a block come without a byte-by-byte scan or a
// branch on the length of a stretch.  Stores are not exact: plain bytes go
// out 32 at a time and 80 00 with a three-byte store, and the output
// position advances only past the bytes that count.  What lies beyond (at
// most 32 bytes) is overwritten by later output, because at least 8192
// input bytes remain and no token stands for more than 256 of them.  The
// exact loop finishes the input.
const uint32_t BULK_INPUT_LEFT = 8192 + 64;  // and the 64 bytes a block reads

SSE2_FN inline void Copy32Sse2(uint8_t *to, const uint8_t *from) {
  _mm_storeu_si128((__m128i *)to, _mm_loadu_si128((const __m128i *)from));
  _mm_storeu_si128((__m128i *)(to + 16), _mm_loadu_si128((const __m128i *)(from + 16)));
}

SSE2_FN inline uint32_t StopMaskSse2(const uint8_t *at, __m128i esc, uint32_t *equal) {
  __m128i x = _mm_loadu_si128((const __m128i *)at);
  __m128i x1 = _mm_loadu_si128((const __m128i *)(at + 1));
  __m128i x2 = _mm_loadu_si128((const __m128i *)(at + 2));
  __m128i eq = _mm_cmpeq_epi8(x, x1);
  *equal = (uint32_t)_mm_movemask_epi8(eq);  // bit j: byte j equals byte j + 1
  return (uint32_t)_mm_movemask_epi8(
      _mm_or_si128(_mm_and_si128(eq, _mm_cmpeq_epi8(x1, x2)), _mm_cmpeq_epi8(x, esc)));
}

SSE2_FN uint32_t EncodeBulkSse2(const uint8_t *in, uint32_t i, uint32_t n, uint8_t **out) {
  uint8_t *o = *out;
  const __m128i esc = _mm_set1_epi8((char)ESC);
  while (n - i >= BULK_INPUT_LEFT) {
    const uint8_t *block = in + i;
    uint32_t equalLow, equalHigh;
    uint32_t stops = StopMaskSse2(block, esc, &equalLow) | StopMaskSse2(block + 16, esc, &equalHigh) << 16;
    uint32_t equal = equalLow | equalHigh << 16;
    // A block starts at a run start or at the second byte of a pair, which
    // never stops; so only stops whose byte differs from the one before count.
    stops &= ~(equal << 1);
    const uint32_t runEnds = ~equal;  // bit j: byte j ends its run
    uint32_t plainFrom = 0;
    bool leftBlock = false;
    while (stops) {
      uint32_t k = (uint32_t)__builtin_ctz(stops);
      stops &= stops - 1;
      Copy32Sse2(o, block + plainFrom);
      o += k - plainFrom;
      uint32_t ends = runEnds >> k;
      if (ends == 0) {  // the run reaches the next block
        uint32_t end = RunEndSse2(in, i + k, n);
        o = PutRun(o, block[k], end - (i + k), end == n);
        i = end;
        leftBlock = true;
        break;
      }
      uint32_t repeat = (uint32_t)__builtin_ctz(ends);  // equal bytes after byte k
      o[0] = ESC;  // 80 00 for a lone 0x80 (its third byte is overwritten), else 80 m v
      o[1] = (uint8_t)repeat;
      o[2] = block[k];
      o += 2 + (repeat != 0);
      plainFrom = k + repeat + 1;
    }
    if (leftBlock) continue;
    Copy32Sse2(o, block + plainFrom);
    o += 32 - plainFrom;
    i += 32;
  }
  *out = o;
  return i;
}

// The portable scans, four bytes at a time in general registers; exact like
// the SSE2 ones.
uint32_t CopyPlainPortable(const uint8_t *in, uint32_t i, uint32_t n, uint8_t **out) {
  uint8_t *o = *out;
  const uint32_t esc = RepeatByte(ESC);
  while (n - i >= 6) {  // 4 bytes and two more to compare with
    // A byte equal to both of the next two, or 0x80, stops the plain bytes.
    uint32_t x = LoadWord(in + i), x1 = LoadWord(in + i + 1), x2 = LoadWord(in + i + 2);
    uint32_t stop = ZeroBytes((x ^ x1) | (x1 ^ x2)) | ZeroBytes(x ^ esc);
    if (stop != 0) {
      uint32_t k = FirstByte(stop);
      for (uint32_t j = 0; j < k; ++j) o[j] = in[i + j];
      *out = o + k;
      return i + k;
    }
    StoreWord(o, x);
    o += 4;
    i += 4;
  }
  for (; i + 1 < n && in[i] != ESC; ++i) {
    if (in[i] == in[i + 1] && (i + 2 >= n || in[i + 2] == in[i])) break;
    *o++ = in[i];
  }
  *out = o;
  return i;
}

uint32_t RunEndPortable(const uint8_t *in, uint32_t i, uint32_t n) {
  const uint8_t v = in[i];
  const uint32_t value = RepeatByte(v);
  ++i;
  while (n - i >= 4) {
    uint32_t differ = LoadWord(in + i) ^ value;
    if (differ != 0) return i + ((uint32_t)__builtin_ctz(differ) >> 3);
    i += 4;
  }
  while (i < n && in[i] == v) ++i;
  return i;
}

// The bulk of a long input in general registers, 8 bytes a step: the plain
// bytes go out 8 at a time, and the output position advances only past
// those that count; what lies beyond is overwritten by later output, as in
// EncodeBulkSse2.
uint32_t EncodeBulkPortable(const uint8_t *in, uint32_t i, uint32_t n, uint8_t **out) {
  uint8_t *o = *out;
  const uint32_t esc = RepeatByte(ESC);
  while (n - i >= BULK_INPUT_LEFT) {
    const uint8_t *p = in + i;
    uint32_t x = LoadWord(p), x1 = LoadWord(p + 1), x2 = LoadWord(p + 2);
    uint32_t y = LoadWord(p + 4), y1 = LoadWord(p + 5), y2 = LoadWord(p + 6);
    uint32_t low = ZeroBytes((x ^ x1) | (x1 ^ x2)) | ZeroBytes(x ^ esc);
    uint32_t high = ZeroBytes((y ^ y1) | (y1 ^ y2)) | ZeroBytes(y ^ esc);
    StoreWord(o, x);
    StoreWord(o + 4, y);
    if ((low | high) == 0) {
      o += 8;
      i += 8;
      continue;
    }
    uint32_t k = low != 0 ? FirstByte(low) : 4 + FirstByte(high);
    o += k;
    i += k;
    // A run of up to four bytes (a lone or paired 0x80 among them) is
    // written here: 80 00 for one 0x80, else 80 m v.
    const uint8_t v = in[i];
    uint32_t differ = LoadWord(in + i + 1) ^ RepeatByte(v);
    if (differ != 0) {
      uint32_t r = (uint32_t)__builtin_ctz(differ) >> 3;  // equal bytes after v
      o[0] = ESC;
      o[1] = (uint8_t)r;
      o[2] = v;
      o += 2 + (r != 0);
      i += 1 + r;
      continue;
    }
    uint32_t end = RunEndPortable(in, i, n);
    o = PutRun(o, v, end - i, end == n);
    i = end;
  }
  *out = o;
  return i;
}

SSE2_FN int32_t EncodeRunsSse2(const uint8_t *input, uint32_t n, uint8_t *output) {
  uint8_t *o = output;
  // Bulk and exact loop may leave off between the two bytes of a pair; the
  // second is plain then, as the pair is.
  uint32_t i = EncodeBulkSse2(input, 0, n, &o);
  while (i < n) {
    i = CopyPlainSse2(input, i, n, &o);
    uint32_t end = RunEndSse2(input, i, n);
    o = PutRun(o, input[i], end - i, end == n);
    i = end;
  }
  return (int32_t)(o - output);
}

int32_t EncodeRunsPortable(const uint8_t *input, uint32_t n, uint8_t *output) {
  uint8_t *o = output;
  for (uint32_t i = EncodeBulkPortable(input, 0, n, &o); i < n;) {
    i = CopyPlainPortable(input, i, n, &o);
    uint32_t end = RunEndPortable(input, i, n);
    o = PutRun(o, input[i], end - i, end == n);
    i = end;
  }
  return (int32_t)(o - output);
}

}  // namespace

int32_t EncodeRuns(const uint8_t *input, uint32_t n, uint8_t *output) {
  if (ActiveCodecPath() == CODEC_PATH_SSE2) return EncodeRunsSse2(input, n, output);
  return EncodeRunsPortable(input, n, output);
}
