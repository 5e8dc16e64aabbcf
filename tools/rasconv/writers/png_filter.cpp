#include "tools/rasconv/writers/png_filter.h"

#include <stdlib.h>
#include <string.h>

namespace {

enum { NONE, SUB, UP, AVERAGE, PAETH, FILTERS };

// The neighbour nearest to a + b - c, a before b before c among equals;
// written as two selections, which compile without branches.
inline int Paeth(int a, int b, int c) {
  int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
  int nearest = a, distance = pa;
  if (pb < distance) nearest = b, distance = pb;
  if (pc < distance) nearest = c;
  return nearest;
}

// The size of a filtered byte read as a signed value.
inline uint32_t Magnitude(int v) { return static_cast<uint32_t>(abs(static_cast<int8_t>(v))); }

// The sums of every filter in one pass, nothing stored: the caller writes
// the winner alone.  a is the byte one pixel left, b the one above, c above
// left; the first pixel has no left neighbours.
void Costs(const RowShape *s, const uint8_t *row, const uint8_t *up, uint32_t cost[FILTERS]) {
  uint32_t n = s->n, bpp = s->bpp < n ? s->bpp : n;
  uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  for (uint32_t i = 0; i < bpp; i++) {
    int x = row[i], b = up[i];
    c0 += Magnitude(x);
    c1 += Magnitude(x);
    c2 += Magnitude(x - b);
    c3 += Magnitude(x - (b >> 1));
    c4 += Magnitude(x - b);  // Paeth of (0, b, 0) is b
  }
  for (uint32_t i = bpp; i < n; i++) {
    int x = row[i], a = row[i - bpp], b = up[i];
    c0 += Magnitude(x);
    c1 += Magnitude(x - a);
    c2 += Magnitude(x - b);
    c3 += Magnitude(x - ((a + b) >> 1));
    c4 += Magnitude(x - Paeth(a, b, up[i - bpp]));
  }
  cost[NONE] = c0, cost[SUB] = c1, cost[UP] = c2, cost[AVERAGE] = c3, cost[PAETH] = c4;
}

void Apply(int filter, const RowShape *s, const uint8_t *row, const uint8_t *up, uint8_t *out) {
  uint32_t n = s->n, bpp = s->bpp < n ? s->bpp : n;
  switch (filter) {
    case SUB:
      memcpy(out, row, bpp);
      for (uint32_t i = bpp; i < n; i++) out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
      break;
    case UP:
      for (uint32_t i = 0; i < n; i++) out[i] = static_cast<uint8_t>(row[i] - up[i]);
      break;
    case AVERAGE:
      for (uint32_t i = 0; i < bpp; i++) out[i] = static_cast<uint8_t>(row[i] - (up[i] >> 1));
      for (uint32_t i = bpp; i < n; i++) out[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + up[i]) >> 1));
      break;
    case PAETH:
      for (uint32_t i = 0; i < bpp; i++) out[i] = static_cast<uint8_t>(row[i] - up[i]);
      for (uint32_t i = bpp; i < n; i++)
        out[i] = static_cast<uint8_t>(row[i] - Paeth(row[i - bpp], up[i], up[i - bpp]));
      break;
    default:
      memcpy(out, row, n);
  }
}

}  // namespace

void FilterRow(const RowShape *s, const uint8_t *row, const uint8_t *up, uint8_t *out) {
  int best = NONE;
  if (s->filtered) {
    uint32_t cost[FILTERS];
    Costs(s, row, up, cost);
    for (int k = SUB; k < FILTERS; k++)
      if (cost[k] < cost[best]) best = k;
  }
  out[0] = static_cast<uint8_t>(best);
  Apply(best, s, row, up, out + 1);
}
