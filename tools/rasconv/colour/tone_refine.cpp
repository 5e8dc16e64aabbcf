// The tone refinement's sweep (tone_refine.h).
#include "tools/rasconv/colour/tone_refine.h"

#include <stddef.h>
#include <string.h>

#include "sunraster/checked.h"

namespace {

// g * g, one axis: exp(-t^2 / 4) for t = -2 .. 2, times 64 (the taps at
// 3, 7 of 64, bought nothing measurable for a third more work).  The 2-D
// taps are products of two, so the centre weighs 64 * 64.
const int32_t RADIUS = 2, ROWS = 2 * RADIUS + 1;
const int32_t TAP[ROWS] = {24, 50, 64, 50, 24};
const int32_t CENTRE = 64 * 64;

// The two rings of ROWS rows (3 sums a pixel): the error filtered across
// (row r in slot r % ROWS) and filtered both ways (C of tone_refine.h);
// then a row of errors with RADIUS pixels of zeros each side, and a row of
// zeros that stands for the rows beyond the image.  Sums stay below
// 212 * 212 * 255 either way.
struct Rings {
  const QuantizeSource *source;
  const uint8_t (*palette)[3];
  const uint8_t *indices;
  int32_t *across, *both, *errors, *zeros;
  size_t rowSums;  // 3 * width
};

inline int32_t *RingRow(int32_t *ring, const Rings &r, int32_t y) {
  return ring + static_cast<size_t>(y % ROWS) * r.rowSums;
}

// The taps are symmetric: the centre, and each pair around it.
inline int32_t Taps(const int32_t *at, size_t step) {
  return TAP[2] * at[0] + TAP[1] * (at[-static_cast<ptrdiff_t>(step)] + at[step]) +
         TAP[0] * (at[-2 * static_cast<ptrdiff_t>(step)] + at[2 * step]);
}
static_assert(RADIUS == 2, "Taps spells out five taps");

// Row y of the error (entry - pixel) filtered across, into its slot.
void FilterAcross(const Rings &r, int32_t y) {
  int32_t w = r.source->width;
  size_t first = static_cast<size_t>(y) * static_cast<size_t>(w);
  const uint8_t *p = r.source->pixels + first * static_cast<size_t>(r.source->channels);
  int32_t *e = r.errors + 3 * RADIUS;
  for (int32_t x = 0; x < w; x++, p += r.source->channels) {
    const uint8_t *q = r.palette[r.indices[first + static_cast<size_t>(x)]];
    e[3 * x] = q[0] - p[0], e[3 * x + 1] = q[1] - p[1], e[3 * x + 2] = q[2] - p[2];
  }
  int32_t *out = RingRow(r.across, r, y);
  for (size_t i = 0; i < r.rowSums; i++) out[i] = Taps(e + i, 3);
}

// Row y filtered down from the rows around it, which must be in the ring.
void FilterDown(const Rings &r, int32_t y) {
  const int32_t *in[ROWS];
  for (int32_t t = -RADIUS; t <= RADIUS; t++)
    in[RADIUS + t] = y + t < 0 || y + t >= r.source->height ? r.zeros : RingRow(r.across, r, y + t);
  int32_t *out = RingRow(r.both, r, y);
  for (size_t i = 0; i < r.rowSums; i++)
    out[i] = TAP[2] * in[2][i] + TAP[1] * (in[1][i] + in[3][i]) + TAP[0] * (in[0][i] + in[4][i]);
}

// Row y joins the filtered ring; row y + RADIUS, the last it needs, is
// filtered across first.  Every row from y - RADIUS on still holds the
// entries it had when the ring filtered it.
void EnterRow(const Rings &r, int32_t y) {
  if (y + RADIUS < r.source->height) FilterAcross(r, y + RADIUS);
  FilterDown(r, y);
}

// Adds the filter of a change d at (x, y) to the rows around it.
void Spread(const Rings &r, int32_t x, int32_t y, const int32_t *d) {
  int32_t w = r.source->width;
  int32_t from = x < RADIUS ? -x : -RADIUS, to = x + RADIUS >= w ? w - 1 - x : RADIUS;
  for (int32_t s = -RADIUS; s <= RADIUS; s++) {
    if (y + s < 0 || y + s >= r.source->height) continue;
    int32_t *row = RingRow(r.both, r, y + s);
    for (int32_t t = from; t <= to; t++) {
      int32_t tap = TAP[RADIUS + s] * TAP[RADIUS + t], *o = row + 3 * (x + t);
      o[0] += tap * d[0], o[1] += tap * d[1], o[2] += tap * d[2];
    }
  }
}

inline int32_t Squared(int32_t v) { return v * v; }

// Whether pixel p, now at entry `from` with C = c, takes entry `to`: the
// change of E (tone_refine.h) below zero.  64 bits: 2 d C alone passes 2^32.
bool Lowers(const uint8_t *p, const uint8_t *from, const uint8_t *to, const int32_t *c, int32_t closeness) {
  int64_t change = 0;
  for (int k = 0; k < 3; k++) {
    int32_t d = to[k] - from[k];
    change += 2 * static_cast<int64_t>(d) * c[k] + static_cast<int64_t>(CENTRE) * Squared(d) +
              static_cast<int64_t>(closeness) * CENTRE * (Squared(to[k] - p[k]) - Squared(from[k] - p[k]));
  }
  return change < 0;
}

}  // namespace

bool RefineWorkBytes(int32_t width, uint32_t *bytes) {
  // Rings, the zero row and the error row: 2 ROWS + 2 rows and the error
  // row's padding.
  uint32_t row = 0, rows = 0;
  return SizeMul(static_cast<uint32_t>(width), 3 * sizeof(int32_t), &row) && SizeMul(row, 2 * ROWS + 2, &rows) &&
         SizeAdd(rows, 2 * RADIUS * 3 * sizeof(int32_t), bytes);
}

uint32_t RefineTone(const QuantizeSource *source, NearestTable *table, int32_t closeness, int32_t *work,
                    uint8_t *indices) {
  int32_t w = source->width, h = source->height;
  Rings r{source, table->palette, indices, work, nullptr, nullptr, nullptr, 3 * static_cast<size_t>(w)};
  r.both = work + ROWS * r.rowSums;
  r.zeros = r.both + ROWS * r.rowSums;
  r.errors = r.zeros + r.rowSums;
  memset(r.zeros, 0, (2 * r.rowSums + 2 * RADIUS * 3) * sizeof(int32_t));  // the error row's padding stays 0
  for (int32_t y = 0; y < RADIUS && y < h; y++) FilterAcross(r, y);
  for (int32_t y = 0; y <= RADIUS && y < h; y++) EnterRow(r, y);
  // The target's rounded division by (closeness + 1) * CENTRE, as a
  // multiplication: exact for the dividends here (below 2^25).
  uint32_t divisor = static_cast<uint32_t>(closeness + 1) * CENTRE;
  uint32_t inverse = static_cast<uint32_t>(((static_cast<uint64_t>(1) << 43) + divisor - 1) / divisor);
  uint32_t changed = 0;
  for (int32_t y = 0; y < h; y++) {
    const int32_t *both = RingRow(r.both, r, y);
    for (int32_t step = 0; step < w; step++) {
      int32_t x = (y & 1) ? w - 1 - step : step;
      size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      const uint8_t *p = source->pixels + at * static_cast<size_t>(source->channels);
      const uint8_t *from = table->palette[indices[at]];
      const int32_t *c = both + 3 * x;
      int32_t target[3];
      for (int k = 0; k < 3; k++) {
        // Rounded; below -1/2 the colour is 0 whatever the rounding.
        int32_t v = (closeness * p[k] + from[k]) * CENTRE - c[k] + static_cast<int32_t>(divisor / 2);
        uint32_t t = v < 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(v)) * inverse >> 43);
        target[k] = t > 255 ? 255 : static_cast<int32_t>(t);
      }
      uint32_t j = NearestFind(table, target[0], target[1], target[2]);
      if (j == indices[at] || !Lowers(p, from, table->palette[j], c, closeness)) continue;
      int32_t d[3] = {table->palette[j][0] - from[0], table->palette[j][1] - from[1], table->palette[j][2] - from[2]};
      indices[at] = static_cast<uint8_t>(j);
      Spread(r, x, y, d);
      changed++;
    }
    if (y + RADIUS + 1 < h) EnterRow(r, y + RADIUS + 1);
  }
  return changed;
}
