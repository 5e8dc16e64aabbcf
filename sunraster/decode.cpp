#include "sunraster/decode.h"

#include <string.h>

#include "sunraster/codec_path.h"
#include "sunraster/format.h"
#include "sunraster/simd.h"
#include "sunraster/run_token.h"
#include "sunraster/words.h"

namespace {

struct Output {
  uint8_t *at;
  uint8_t *end;
  uint8_t held[3];     // the bytes so far of a token cut by the end of a chunk
  uint32_t heldCount;  // 0 at a token boundary
};

// The literal bytes a step keeps before an escape (at most 15) and the
// longest run: while at least this much room is left, a step is taken
// without bounds checks (no store reaches further than this).
const uint32_t FAST_ROOM = 15 + 256;
// Input a fast step may read: a 16-byte block, and an escape at its last
// byte brings its count and value.
const uint32_t FAST_INPUT = 16 + 2;
// An escape that a step finds has its count and value at hand (FAST_INPUT).
const uint32_t ESCAPE_TOKEN_AT_HAND = 3;

inline uint32_t Room(const Output *o) { return (uint32_t)(o->end - o->at); }

// Bounded stores for the last bytes of the buffer: excess is dropped.
inline void PutBounded(Output *o, uint8_t b) {
  if (o->at < o->end) *o->at++ = b;
}
inline void FillBounded(Output *o, uint8_t v, uint32_t n) {
  uint32_t room = Room(o);
  if (n > room) n = room;
  memset(o->at, v, n);
  o->at += n;
}

// Whole tokens while input and room allow, without bounds checks.  Each
// step stores 16 input bytes as they stand and keeps those before the first
// escape; a run is then stored 16 bytes at a time.  Both may reach past the
// bytes they keep (a run by up to 15): those bytes are overwritten by later
// output or zeroed at the end, and FAST_ROOM keeps every store inside the
// buffer.  Returns where it stopped, always at a token boundary.
SSE2_FN const uint8_t *FastTokensSse2(Output *o, const uint8_t *p, const uint8_t *end) {
  uint8_t *at = o->at, *const outEnd = o->end;
  const __m128i escape = _mm_set1_epi8((char)RAS_ESCAPE);
  while ((uint32_t)(end - p) >= FAST_INPUT && (uint32_t)(outEnd - at) >= FAST_ROOM) {
    __m128i block = _mm_loadu_si128((const __m128i *)p);
    _mm_storeu_si128((__m128i *)at, block);
    uint32_t escapes = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(block, escape));
    if (escapes == 0) {
      p += 16;
      at += 16;
      continue;
    }
    uint32_t literal = (uint32_t)__builtin_ctz(escapes);
    p += literal;
    at += literal;
    RunToken t = EscapeToken(p, ESCAPE_TOKEN_AT_HAND);
    __m128i fill = _mm_set1_epi8((char)t.value);
    for (uint32_t k = 0; k < t.length; k += 16) _mm_storeu_si128((__m128i *)(at + k), fill);
    p += t.size;
    at += t.length;
  }
  o->at = at;
  return p;
}

// The same steps in general registers, 8 bytes at a time: the same tokens
// kept, the same stops, stores that reach no further (a run is stored 8
// bytes at a time and a step keeps at most 7 literal bytes).
const uint8_t *FastTokensPortable(Output *o, const uint8_t *p, const uint8_t *end) {
  uint8_t *at = o->at, *const outEnd = o->end;
  const uint32_t escape = RepeatByte(RAS_ESCAPE);
  while ((uint32_t)(end - p) >= FAST_INPUT && (uint32_t)(outEnd - at) >= FAST_ROOM) {
    uint32_t low = LoadWord(p), high = LoadWord(p + 4);
    StoreWord(at, low);
    StoreWord(at + 4, high);
    uint32_t literal, escapes = ZeroBytes(low ^ escape);
    if (escapes != 0) {
      literal = FirstByte(escapes);
    } else {
      escapes = ZeroBytes(high ^ escape);
      if (escapes == 0) {
        p += 8;
        at += 8;
        continue;
      }
      literal = 4 + FirstByte(escapes);
    }
    p += literal;
    at += literal;
    RunToken t = EscapeToken(p, ESCAPE_TOKEN_AT_HAND);
    uint32_t fill = RepeatByte(t.value);
    for (uint32_t k = 0; k < t.length; k += 8) {
      StoreWord(at + k, fill);
      StoreWord(at + k + 4, fill);
    }
    p += t.size;
    at += t.length;
  }
  o->at = at;
  return p;
}

// One byte at a time, with bounded stores: a literal at once, the bytes of
// an escape token held until it is whole.
void CarefulByte(Output *o, uint8_t b) {
  if (o->heldCount == 0 && b != RAS_ESCAPE) {
    PutBounded(o, b);
    return;
  }
  o->held[o->heldCount++] = b;
  RunToken t = EscapeToken(o->held, o->heldCount);
  if (t.size == 0) return;
  o->heldCount = 0;
  FillBounded(o, t.value, t.length);
}

void DecodeSpan(Output *o, const uint8_t *p, const uint8_t *end, bool sse2) {
  while (p < end && o->at < o->end) {
    if (o->heldCount == 0) {
      p = sse2 ? FastTokensSse2(o, p, end) : FastTokensPortable(o, p, end);
      if (p == end) break;
    }
    CarefulByte(o, *p++);
  }
}

}  // namespace

uint32_t DecodeRuns(InputBuffer *in, uint32_t remaining, uint8_t *out, uint32_t capacity) {
  Output o = {out, out + capacity, {0, 0, 0}, 0};
  const bool sse2 = ActiveCodecPath() == CODEC_PATH_SSE2;
  while (remaining > 0) {
    uint32_t span = in->size - in->pos;
    if (span > remaining) span = remaining;
    // Once the buffer is full the rest is only taken, so that the reads
    // stay those of a decoder that consumes every byte to the end.
    if (o.at < o.end) DecodeSpan(&o, in->data + in->pos, in->data + in->pos + span, sse2);
    remaining -= span;
    in->pos += span;
    if (in->pos == in->size) InputFill(in);
  }
  uint32_t written = (uint32_t)(o.at - out);
  memset(o.at, 0, capacity - written);
  return written;
}
