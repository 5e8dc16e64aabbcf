#include "tools/rasconv/readers/gif_lzw.h"

namespace {

const uint32_t MAX_CODES = 4096;
const uint32_t NO_CODE = 0xFFFF;

// Bits of the code stream, taken byte by byte from the chain of sub-blocks.
struct Bits {
  const uint8_t *data;
  uint32_t size, at, blockLeft;
  uint32_t buffer, count;
};

// False when the sub-blocks or the file end before `width` more bits.
bool Code(Bits *b, uint32_t width, uint32_t *code) {
  while (b->count < width) {
    if (b->blockLeft == 0) {
      if (b->at >= b->size || b->data[b->at] == 0) return false;
      b->blockLeft = b->data[b->at++];
    }
    if (b->at >= b->size) return false;
    b->buffer |= static_cast<uint32_t>(b->data[b->at++]) << b->count;
    b->blockLeft--;
    b->count += 8;
  }
  *code = b->buffer & ((1u << width) - 1);
  b->buffer >>= width;
  b->count -= width;
  return true;
}

// Indices are up to 11 bits wide (minimum code size 11 still leaves room
// for 12-bit codes); those above 255 fit no colour table and are written as
// 0 and counted.
struct Table {
  uint16_t prefix[MAX_CODES];
  uint16_t suffix[MAX_CODES];
};

void Put(uint16_t index, uint8_t *out, uint32_t *pos, LzwOutcome *outcome) {
  if (index > 255) outcome->wide++;
  out[(*pos)++] = static_cast<uint8_t>(index > 255 ? 0 : index);
}

// Writes the string of `code` at out[*pos], cut at `total`; returns its first index.
uint16_t Emit(const Table *t, uint32_t code, uint8_t *out, uint32_t *pos, uint32_t total, LzwOutcome *outcome) {
  uint32_t n = 0;
  uint16_t stack[MAX_CODES];
  // Each entry's prefix is an older code: the walk ends within MAX_CODES steps.
  for (; t->prefix[code] != NO_CODE; code = t->prefix[code]) stack[n++] = t->suffix[code];
  stack[n++] = t->suffix[code];
  uint16_t first = stack[n - 1];
  while (n && *pos < total) Put(stack[--n], out, pos, outcome);
  return first;
}

}  // namespace

LzwOutcome DecodeLzw(const uint8_t *data, uint32_t size, uint32_t at, uint32_t minCodeSize, uint8_t *out,
                     uint32_t total) {
  static_assert(MAX_CODES <= NO_CODE, "codes fit the prefix table");
  Table t;
  const uint32_t clear = 1u << minCodeSize, stop = clear + 1;
  for (uint32_t i = 0; i < clear; i++) {
    t.prefix[i] = NO_CODE;
    t.suffix[i] = static_cast<uint16_t>(i);
  }
  Bits bits = {data, size, at, 0, 0, 0};
  uint32_t width = minCodeSize + 1, next = clear + 2, previous = NO_CODE, pos = 0;
  LzwOutcome outcome = {LZW_FULL, 0, 0, 0};
  while (pos < total) {
    uint32_t code;
    if (!Code(&bits, width, &code) || code == stop) {
      outcome.end = LZW_DATA_ENDS;
      break;
    }
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      previous = NO_CODE;
      continue;
    }
    // A known code, or the one about to be made (its string is the previous
    // one and that string's first index); nothing else.
    bool known = code < next && (code < clear || code > stop);
    if (!known && (code != next || previous == NO_CODE)) {
      outcome.end = LZW_BAD_CODE;
      outcome.badCode = code;
      break;
    }
    uint16_t first;
    if (known) {
      first = Emit(&t, code, out, &pos, total, &outcome);
    } else {
      first = Emit(&t, previous, out, &pos, total, &outcome);
      if (pos < total) Put(first, out, &pos, &outcome);
    }
    if (previous != NO_CODE && next < MAX_CODES) {
      t.prefix[next] = static_cast<uint16_t>(previous);
      t.suffix[next] = first;
      next++;
      if (next == (1u << width) && width < 12) width++;
    }
    previous = code;
  }
  outcome.decoded = pos;
  return outcome;
}
