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
// Literal bytes taken one by one before a stretch counts as long and goes on
// four bytes at a time.
const uint32_t LONG_STRETCH = 16;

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
inline uint32_t EscapeMask(uint32_t w) {
  uint32_t x = w ^ 0x80808080u;
  return (x - 0x01010101u) & ~x & 0x80808080u;
}

inline void Store4(uint8_t *at, uint32_t v) { memcpy(at, &v, 4); }

// Whole tokens while input and room allow, without bounds checks.  Literal
// bytes go one at a time (a short stretch costs one mispredicted branch, at
// the token that ends it) until a stretch turns out long, then four at a
// time.  Runs are stored eight bytes at a time and may reach up to 7 bytes
// past their end: those bytes are overwritten by later output or zeroed at
// the end, and FAST_ROOM keeps every store inside the buffer.  Returns where
// it stopped, always at a token boundary.
const uint8_t *FastTokens(Output *o, const uint8_t *p, const uint8_t *end) {
  if (Room(o) < FAST_ROOM || end - p < 8) return p;
  uint8_t *at = o->at;
  uint8_t *const limit = o->end - FAST_ROOM;
  const uint8_t *const last = end - 8;  // a step reads at most 4 bytes
  while (p <= last && at <= limit) {
    // Through a literal stretch input and output advance together, so one
    // bound covers both: `steps` literal bytes may be taken unchecked.
    uint32_t inputSteps = (uint32_t)(last - p) + 1, outputSteps = (uint32_t)(limit - at) + 1;
    const uint32_t steps = inputSteps < outputSteps ? inputSteps : outputSteps;
    const uint32_t bytewise = steps < LONG_STRETCH ? steps : LONG_STRETCH;
    uint32_t i = 0;
    while (i < bytewise && p[i] != RAS_ESCAPE) {
      at[i] = p[i];
      i++;
    }
    if (i == bytewise && i < steps) {
      uint32_t w;
      while (i + 4 <= steps && (memcpy(&w, p + i, 4), !EscapeMask(w))) {
        Store4(at + i, w);
        i += 4;
      }
      while (i < steps && p[i] != RAS_ESCAPE) {
        at[i] = p[i];
        i++;
      }
    }
    at += i;
    p += i;
    if (i == steps) continue;
    uint32_t n = p[1];
    uint32_t fill = (n ? p[2] : (uint32_t)RAS_ESCAPE) * 0x01010101u;
    Store4(at, fill);
    Store4(at + 4, fill);
    for (uint32_t k = 8; k <= n; k += 8) {
      Store4(at + k, fill);
      Store4(at + k + 4, fill);
    }
    p += 2 + (n != 0);
    at += n + 1;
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
