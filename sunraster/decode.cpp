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

// Nonzero when one of the four bytes of w is the escape byte; the lowest set
// bit (7, 15, 23 or 31) marks the first one exactly.
inline uint32_t EscapeMask(uint32_t w) {
  uint32_t x = w ^ 0x80808080u;
  return (x - 0x01010101u) & ~x & 0x80808080u;
}

// Index (0 to 3, in memory order) of the first escape that a nonzero mask
// marks: its lowest set bit, 1 << (8 k + 7), times 0x00010203 puts k in the
// top byte.
inline uint32_t FirstEscape(uint32_t mask) { return (((mask & (0u - mask)) >> 7) * 0x00010203u) >> 24; }

inline void Store4(uint8_t *at, uint32_t v) { memcpy(at, &v, 4); }

// Whole tokens while input and room allow.  Each step either copies four
// literal bytes or copies the literals before an escape and expands the
// token behind it, with as few branches as the data allows: stores are made
// before it is known whether they count, and may reach up to 11 bytes past
// the output position.  Those bytes are overwritten by later output or
// zeroed at the end; FAST_ROOM keeps every store inside the buffer.
// Returns where it stopped, always at a token boundary.
const uint8_t *FastTokens(Output *o, const uint8_t *p, const uint8_t *end) {
  if (Room(o) < FAST_ROOM || end - p < 8) return p;
  uint8_t *at = o->at;
  uint8_t *const limit = o->end - FAST_ROOM;
  const uint8_t *const last = end - 8;  // a step reads at most 7 bytes
  while (p <= last && at <= limit) {
    uint32_t w;
    memcpy(&w, p, 4);
    Store4(at, w);
    uint32_t mask = EscapeMask(w);
    uint32_t k = mask ? FirstEscape(mask) : 4;
    uint32_t n = p[k + 1];  // the token's count, or any byte when there is none
    // 0x80 0x00 is a run of one 0x80; 0x80 n v one of n + 1 bytes v.
    uint32_t fill = (n ? p[k + 2] : (uint32_t)RAS_ESCAPE) * 0x01010101u;
    Store4(at + k, fill);
    Store4(at + k + 4, fill);
    // Without an escape the step takes and gives 4 bytes; with one, the
    // literals before it and the token.  Chosen by mask, not by branch:
    // literal spans and tokens alternate too irregularly to predict.
    uint32_t token = 0u - (mask != 0);
    uint32_t length = (n + 1) & token;
    for (uint32_t i = 8; i < length; i += 8) {
      Store4(at + k + i, fill);
      Store4(at + k + i + 4, fill);
    }
    p += k + ((2 + (n != 0)) & token);
    at += k + length;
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
