/*
 * Cuts the input into runs of equal bytes and writes each as tokens, once exactly by the writer
 * rules and once merely validly, and expands such a stream again token by token.
 */
#include "testkit/tokens.h"

#include "sunraster/run_token.h"

namespace {

const uint8_t ESCAPE = RAS_ESCAPE;

// The tokens of one run of `length` copies of v.
void PutRun(Bytes *out, uint8_t v, size_t length, bool last) {
  // Copies beyond the first, as the count byte holds them: 257 copies give 256, one 80 FF v takes
  // 256 copies, and the 0 left still stands for one last copy.
  size_t repeat = length - 1;
  bool split = repeat >= 256;
  for (; repeat >= 256; repeat -= 256) out->insert(out->end(), {ESCAPE, 0xFF, v});
  if (repeat == 0) {
    if (v == ESCAPE) out->insert(out->end(), {ESCAPE, 0x00});
    else out->push_back(v);
  } else if (repeat == 1 && v != ESCAPE && !last && !split) {
    out->insert(out->end(), {v, v});
  } else {
    out->insert(out->end(), {ESCAPE, (uint8_t)repeat, v});
  }
}

}  // namespace

Bytes ReferenceEncode(const uint8_t *in, size_t n) {
  Bytes out;
  out.reserve(n + n / 2 + 2);  // the longest stream: one block, not a chain of ever larger ones
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && in[j] == in[i]) j++;
    PutRun(&out, in[i], j - i, j == n);
    i = j;
  }
  return out;
}

Bytes EncodeValidRuns(const uint8_t *in, size_t n) {
  Bytes out;
  out.reserve(n + n / 64 + 16);
  for (size_t i = 0; i < n;) {
    uint8_t v = in[i];
    // Stopping at 256 keeps run - 1 within the count byte.
    size_t run = 1;
    while (i + run < n && run < 256 && in[i + run] == v) run++;
    // Two 0x80 take three bytes as 80 01 80, but four as two escapes.
    if (run >= 3 || (v == ESCAPE && run == 2)) {
      out.insert(out.end(), {ESCAPE, (uint8_t)(run - 1), v});
    } else {
      for (size_t k = 0; k < run; k++) {
        if (v == ESCAPE) out.insert(out.end(), {ESCAPE, 0x00});
        else out.push_back(v);
      }
    }
    i += run;
  }
  return out;
}

bool DecodeTokens(const uint8_t *e, size_t n, Bytes *out) {
  out->clear();
  for (size_t i = 0; i < n;) {
    RunToken t = TokenAt(e + i, n - i);
    // A size of 0 would never advance i.
    if (t.size == 0) return false;
    out->insert(out->end(), t.length, t.value);
    i += t.size;
  }
  return true;
}
