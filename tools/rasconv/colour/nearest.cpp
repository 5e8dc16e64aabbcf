// The cell lists of the nearest-colour search.  An entry belongs to a cell's
// list when its least distance to the cell is at most the smallest greatest
// distance of any candidate to the cell, and when it is nearer than the
// candidate with that smallest greatest distance somewhere in the cell (or
// as near and before it in index order): no entry outside the list can
// then be the answer at a point of the cell.
// A fine cell's candidates are its coarse cell's list: the nearest entry to
// any point of the fine cell is in it, so the rule stays exact.
#include <string.h>

#include "tools/rasconv/colour/nearest.h"

namespace {

// Along one axis, the least and greatest squared distance from a value to
// a cell's span [low, low + side), by the value's offset from `low` (index
// offset + 255).  Cell lists are made often (every new palette starts a
// table) and for many candidates each; the tables spare their arithmetic.
struct AxisDistance {
  int32_t least, greatest;
};
struct AxisDistances {
  AxisDistance at[511];
};
constexpr AxisDistances MakeAxisDistances(int32_t side) {
  AxisDistances t{};
  for (int32_t d = -255; d <= 255; d++) {
    int32_t inside = d < 0 ? -d : d > side - 1 ? d - (side - 1) : 0;
    int32_t far = d > side - 1 - d ? d : side - 1 - d;
    t.at[d + 255] = AxisDistance{inside * inside, far * far};
  }
  return t;
}
constexpr AxisDistances FINE_AXIS = MakeAxisDistances(8), COARSE_AXIS = MakeAxisDistances(32);

// Least and greatest squared distance from colour p to the cell whose
// lowest corner is `low` (its axis distances in `axis`).
inline void CellDistances(const uint8_t *p, const int32_t low[3], const AxisDistances &axis, int32_t *least,
                          int32_t *greatest) {
  const AxisDistance &r = axis.at[p[0] - low[0] + 255], &g = axis.at[p[1] - low[1] + 255],
                     &b = axis.at[p[2] - low[2] + 255];
  *least = r.least + g.least + b.least;
  *greatest = r.greatest + g.greatest + b.greatest;
}

// Whether colour e can be the answer somewhere in the cell (lowest corner
// `low`, side `side`) for all that colour h says: e is nearer than h at
// some point of it, or as near and first in index order (`first`).
// |x - h|^2 - |x - e|^2 is linear in x, so its greatest value over the
// cell lies at a corner, chosen axis by axis.
inline bool Beats(const uint8_t *e, const uint8_t *h, const int32_t low[3], int32_t side, bool first) {
  int32_t gain = 0;
  for (int k = 0; k < 3; k++) {
    int32_t d = h[k] - e[k], x = d > 0 ? low[k] : low[k] + side - 1;
    gain += d * (h[k] + e[k] - 2 * x);
  }
  return gain > 0 || (gain == 0 && first);
}

// Makes the list of a cell (`bits` bits per axis in its number) from the
// candidates[0 .. n).
void MakeList(NearestTable *table, NearestCells *cells, uint32_t cell, int32_t bits, const uint8_t *candidates,
              int32_t n) {
  int32_t side = 256 >> bits;
  uint32_t mask = (1u << bits) - 1;
  int32_t low[3] = {static_cast<int32_t>(cell >> (2 * bits)) * side, static_cast<int32_t>(cell >> bits & mask) * side,
                    static_cast<int32_t>(cell & mask) * side};
  const AxisDistances &axis = bits == 3 ? COARSE_AXIS : FINE_AXIS;
  int32_t least[256], bound = INT32_MAX, held = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t greatest;
    CellDistances(table->palette[candidates[i]], low, axis, &least[i], &greatest);
    if (greatest < bound) bound = greatest, held = i;
  }
  // Written whether kept or not (the next candidate overwrites one that is
  // not): no branch on the distances.
  const uint8_t *h = table->palette[candidates[held]];
  uint8_t *list = table->entries + table->used;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; i++) {
    list[kept] = candidates[i];
    kept += least[i] <= bound && Beats(table->palette[candidates[i]], h, low, side, i <= held);
  }
  cells->offsets[cell] = table->used;
  cells->lengths[cell] = static_cast<uint8_t>(kept - 1);  // never empty: the candidate that set the bound is in it
  table->used += static_cast<uint32_t>(kept);
}

}  // namespace

size_t NearestStorageSize(int32_t count) {
  return (size_t{1} << NEAREST_MEMO_BITS) * (sizeof(uint32_t) + 1) +
         (NEAREST_CELLS + NEAREST_COARSE_CELLS) * (sizeof(uint32_t) + 1 + static_cast<size_t>(count));
}

void NearestStart(NearestTable *table, void *storage, const uint8_t (*palette)[3], int32_t count) {
  table->palette = palette;
  table->count = count;
  table->memoColours = static_cast<uint32_t *>(storage);
  table->fine.offsets = table->memoColours + (1u << NEAREST_MEMO_BITS);
  table->coarse.offsets = table->fine.offsets + NEAREST_CELLS;
  table->fine.lengths = reinterpret_cast<uint8_t *>(table->coarse.offsets + NEAREST_COARSE_CELLS);
  table->coarse.lengths = table->fine.lengths + NEAREST_CELLS;
  table->memoIndices = table->coarse.lengths + NEAREST_COARSE_CELLS;
  table->entries = table->memoIndices + (1u << NEAREST_MEMO_BITS);
  table->used = 0;
  memset(table->memoColours, 0xFF, ((1u << NEAREST_MEMO_BITS) + NEAREST_CELLS + NEAREST_COARSE_CELLS) * sizeof(uint32_t));
}

void NearestMakeCell(NearestTable *table, uint32_t cell) {
  // The coarse cell: the two low bits of each 5-bit axis number dropped.
  uint32_t coarse = (cell >> 12 & 7) << 6 | (cell >> 7 & 7) << 3 | (cell >> 2 & 7);
  if (table->coarse.offsets[coarse] == NEAREST_UNMADE) {
    uint8_t all[256];
    for (int32_t i = 0; i < table->count; i++) all[i] = static_cast<uint8_t>(i);
    MakeList(table, &table->coarse, coarse, 3, all, table->count);
  }
  MakeList(table, &table->fine, cell, 5, table->entries + table->coarse.offsets[coarse],
           table->coarse.lengths[coarse] + 1);
}
