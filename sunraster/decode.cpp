#include "sunraster/decode.h"

#include <string.h>

#include "sunraster/format.h"

namespace {

enum Pending { TOKEN_START, AFTER_ESCAPE, AFTER_COUNT };

struct Output {
  uint8_t *at;
  uint8_t *end;
  Pending pending;     // where a token cut by the end of a chunk stopped
  uint32_t runLength;  // of the run whose value byte is still to come
};

// The longest run plus one 8-byte store of slack: while at least this much
// room is left, tokens are expanded without bounds checks.
const uint32_t FAST_ROOM = 256 + 8;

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

// Nonzero when one of the four bytes of w is the escape byte.
inline uint32_t HasEscape(uint32_t w) {
  uint32_t x = w ^ 0x80808080u;
  return (x - 0x01010101u) & ~x & 0x80808080u;
}

// Whole tokens while input and room allow, eight bytes at a time through
// literal spans.  Returns where it stopped, always at a token boundary.
const uint8_t *FastTokens(Output *o, const uint8_t *p, const uint8_t *end) {
  if (Room(o) < FAST_ROOM) return p;
  // Stores may run up to 7 bytes past a token, never past the buffer:
  // those bytes are overwritten by later output or zeroed at the end.
  uint8_t *at = o->at;
  uint8_t *const limit = o->end - FAST_ROOM;
  while (end - p >= 8 && at <= limit) {
    uint32_t w0, w1;
    memcpy(&w0, p, 4);
    memcpy(&w1, p + 4, 4);
    if (!HasEscape(w0) && !HasEscape(w1)) {
      memcpy(at, p, 8);
      at += 8;
      p += 8;
      continue;
    }
    while (*p != RAS_ESCAPE) *at++ = *p++;
    if (end - p < 3) break;  // the token may be cut by the chunk end
    uint32_t n = p[1];
    if (n == 0) {
      *at++ = RAS_ESCAPE;
      p += 2;
      continue;
    }
    uint32_t v4 = p[2] * 0x01010101u;
    for (uint32_t i = 0; i <= n; i += 8) {
      memcpy(at + i, &v4, 4);
      memcpy(at + i + 4, &v4, 4);
    }
    at += n + 1;
    p += 3;
  }
  o->at = at;
  return p;
}

// One byte through the token state machine, with bounded stores.
void CarefulByte(Output *o, uint8_t b) {
  switch (o->pending) {
    case TOKEN_START:
      if (b != RAS_ESCAPE) PutBounded(o, b);
      else o->pending = AFTER_ESCAPE;
      break;
    case AFTER_ESCAPE:
      if (b == 0) {
        PutBounded(o, RAS_ESCAPE);
        o->pending = TOKEN_START;
      } else {
        o->runLength = b + 1u;
        o->pending = AFTER_COUNT;
      }
      break;
    case AFTER_COUNT:
      FillBounded(o, b, o->runLength);
      o->pending = TOKEN_START;
      break;
  }
}

void DecodeSpan(Output *o, const uint8_t *p, const uint8_t *end) {
  while (p < end && o->at < o->end) {
    if (o->pending == TOKEN_START) {
      p = FastTokens(o, p, end);
      if (p == end) break;
    }
    CarefulByte(o, *p++);
  }
}

}  // namespace

uint32_t DecodeRuns(InputBuffer *in, uint32_t remaining, uint8_t *out, uint32_t capacity) {
  Output o = {out, out + capacity, TOKEN_START, 0};
  while (remaining > 0) {
    uint32_t span = in->size - in->pos;
    if (span > remaining) span = remaining;
    // Once the buffer is full the rest is only taken, so that the reads
    // stay those of a decoder that consumes every byte to the end.
    if (o.at < o.end) DecodeSpan(&o, in->data + in->pos, in->data + in->pos + span);
    remaining -= span;
    in->pos += span;
    if (in->pos == in->size) InputFill(in);
  }
  uint32_t written = (uint32_t)(o.at - out);
  memset(o.at, 0, capacity - written);
  return written;
}
