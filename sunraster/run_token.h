// The byte-encoded type's tokens, one definition for every reader of them
// (the decoder, rasconv's defect analyser, the support kit): a byte other
// than 0x80 stands for itself; 0x80 0x00 for one 0x80; 0x80 n v, n from 1
// to 255, for n + 1 bytes v.  Tokens take no notice of rows.
#ifndef SUNRAS_RUN_TOKEN_H
#define SUNRAS_RUN_TOKEN_H

#include <stddef.h>
#include <stdint.h>

#include "sunraster/format.h"

struct RunToken {
  uint32_t size;    // encoded bytes, 1 to 3; 0 when the data ends inside the token
  uint32_t length;  // decoded bytes, 1 to 256 (0 with size 0)
  uint8_t value;
};

// The token whose escape byte is at p, with `available` bytes (at least 1)
// at hand from p on; nothing beyond them is read.
static inline RunToken EscapeToken(const uint8_t *p, size_t available) {
  RunToken t = {0, 0, 0};
  if (available < 2) return t;
  const uint32_t n = p[1];
  if (n == 0) {
    t.size = 2, t.length = 1, t.value = RAS_ESCAPE;
  } else if (available >= 3) {
    t.size = 3, t.length = n + 1, t.value = p[2];
  }
  return t;
}

// The token at p, with `available` bytes (at least 1) at hand from p on.
static inline RunToken TokenAt(const uint8_t *p, size_t available) {
  if (p[0] != RAS_ESCAPE) {
    RunToken literal = {1, 1, p[0]};
    return literal;
  }
  return EscapeToken(p, available);
}

#endif
