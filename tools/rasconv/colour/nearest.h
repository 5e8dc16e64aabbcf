// The quantizer's nearest-colour search, shared by the pixel mapping
// (quantize.cpp) and the k-means rounds of the adaptive palette
// (adaptive_palette.cpp).
#ifndef RASCONV_NEAREST_H
#define RASCONV_NEAREST_H

#include <stddef.h>
#include <stdint.h>

// Exact nearest-colour search (squared distance in red-green-blue, ties to
// the lowest index).  The colour cube is cut into 32 x 32 x 32 cells; each
// cell lists, in index order, the entries that can be nearest to some point
// of the cell, so a search looks at a few entries instead of all.  A cell's
// list is made when a search first lands in it, from the list of the
// coarse cell (8 x 8 x 8 in the cube) around it, made in the same way.
struct NearestCells {
  uint32_t *offsets;  // per cell: where its list starts in entries, or NEAREST_UNMADE
  uint8_t *lengths;   // per cell: entries in its list, less one
};
struct NearestTable {
  const uint8_t (*palette)[3];
  int32_t count;
  NearestCells fine, coarse;
  uint8_t *entries;
  uint32_t used;  // bytes of entries taken
  // Answers of recent searches, by a hash of their colour: the colour
  // (0xRRGGBB; NEAREST_NONE for an empty slot) and its entry.  Photographs
  // repeat colours, above all in dark and flat areas, where the cell lists
  // are longest; a repeat searches once while its slot holds it.
  uint32_t *memoColours;
  uint8_t *memoIndices;
};
static const uint32_t NEAREST_CELLS = 32768, NEAREST_COARSE_CELLS = 512, NEAREST_MEMO_BITS = 12;
static const uint32_t NEAREST_UNMADE = 0xFFFFFFFFu, NEAREST_NONE = 0xFFFFFFFFu;

// Bytes of the table's storage for up to `count` entries (the memo
// included): at most 8.6 MiB.
size_t NearestStorageSize(int32_t count);
// Starts a table for palette[0 .. count) in `storage` (NearestStorageSize(count)
// bytes or more); the palette must stay in place and unchanged while it is used.
void NearestStart(NearestTable *table, void *storage, const uint8_t (*palette)[3], int32_t count);
void NearestMakeCell(NearestTable *table, uint32_t cell);

inline uint32_t NearestFind(NearestTable *table, int32_t r, int32_t g, int32_t b) {
  uint32_t colour = static_cast<uint32_t>(r << 16 | g << 8 | b);
  uint32_t slot = (colour * 2654435761u) >> (32 - NEAREST_MEMO_BITS);
  if (table->memoColours[slot] == colour) return table->memoIndices[slot];
  uint32_t cell = static_cast<uint32_t>(r >> 3 << 10 | g >> 3 << 5 | b >> 3);
  if (table->fine.offsets[cell] == NEAREST_UNMADE) NearestMakeCell(table, cell);
  const uint8_t *e = table->entries + table->fine.offsets[cell];
  const uint8_t *end = e + table->fine.lengths[cell] + 1;
  uint32_t best = *e;
  int32_t bestDistance = INT32_MAX;
  for (; e < end; e++) {
    const uint8_t *p = table->palette[*e];
    int32_t dr = r - p[0], dg = g - p[1], db = b - p[2];
    int32_t d = dr * dr + dg * dg + db * db;
    // Selects rather than branches: which entry wins is not predictable.
    bool nearer = d < bestDistance;
    bestDistance = nearer ? d : bestDistance;
    best = nearer ? *e : best;
  }
  table->memoColours[slot] = colour;
  table->memoIndices[slot] = static_cast<uint8_t>(best);
  return best;
}

#endif
