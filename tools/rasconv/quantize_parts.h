// The quantizer's inner parts, shared by quantize.cpp (the entry point and
// the pixel mapping), quantize_palette.cpp (the adaptive palette and the
// palette order) and quantize_nearest.cpp (the nearest-colour search).
#ifndef RASCONV_QUANTIZE_PARTS_H
#define RASCONV_QUANTIZE_PARTS_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "tools/rasconv/quantize.h"

inline void *QuantizeAllocate(const QuantizeAllocator *allocator, size_t bytes) {
  if (allocator && allocator->allocate) return allocator->allocate(allocator->context, bytes);
  return malloc(bytes);
}

inline void QuantizeRelease(const QuantizeAllocator *allocator, void *block) {
  if (!block) return;
  if (allocator && allocator->release)
    allocator->release(allocator->context, block);
  else
    free(block);
}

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
};
static const uint32_t NEAREST_CELLS = 32768, NEAREST_COARSE_CELLS = 512;
static const uint32_t NEAREST_UNMADE = 0xFFFFFFFFu;

// Bytes of the table's storage for up to `count` entries: at most 8.6 MiB.
size_t NearestStorageSize(int32_t count);
// Starts a table for palette[0 .. count) in `storage` (NearestStorageSize(count)
// bytes or more); the palette must stay in place and unchanged while it is used.
void NearestStart(NearestTable *table, void *storage, const uint8_t (*palette)[3], int32_t count);
void NearestMakeCell(NearestTable *table, uint32_t cell);

inline uint32_t NearestFind(NearestTable *table, int32_t r, int32_t g, int32_t b) {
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
    if (d < bestDistance) {
      bestDistance = d;
      best = *e;
    }
  }
  return best;
}

// The adaptive palette of an image with more than `colours` distinct
// colours: at most `colours` entries, sorted by 0xRRGGBB.
QuantizeStatus AdaptivePalette(const QuantizeSource *source, int32_t colours, const QuantizeAllocator *allocator,
                               QuantizePalette *palette);

// Sorts the entries by 0xRRGGBB and drops repeated ones.
void PaletteSortUnique(QuantizePalette *palette);

inline uint32_t PackedRgb(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

#endif
