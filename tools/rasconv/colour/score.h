// The score by which the quantizer judges a mapping of an image onto a
// palette: the absolute error of every sample plus, per channel, the
// absolute error summed over each block of 4 x 4 pixels (the blocks at the
// right and bottom edges as far as the image goes), so that a mapping wins
// by its error up close and by its tone from a distance alike.  Block sums
// are kept for one band of 4 rows at a time.
#ifndef RASCONV_SCORE_H
#define RASCONV_SCORE_H

#include <stdint.h>

#include "tools/rasconv/colour/nearest.h"
#include "tools/rasconv/colour/quantize_types.h"

const int32_t SCORE_BLOCK_SHIFT = 2;  // blocks of 4 x 4 pixels

// Bytes of the block sums of one band (three 32-bit sums a block, at most
// 16 * 255 either way); false when that does not fit 32 bits.
bool ScoreBlockBytes(int32_t width, uint32_t *bytes);

// The sums of the block that column x falls in.
inline int32_t *ScoreBlock(int32_t *blocks, int32_t x) { return blocks + 3 * (x >> SCORE_BLOCK_SHIFT); }

// Adds pixel p's error at `entry` to its block's sums; gives its absolute
// error, summed over the channels.
inline uint32_t ScorePixel(int32_t *block, const uint8_t *p, const uint8_t *entry) {
  uint32_t error = 0;
  for (int k = 0; k < 3; k++) {
    int32_t d = entry[k] - p[k];
    error += static_cast<uint32_t>(d < 0 ? -d : d);
    block[k] += d;
  }
  return error;
}

// Whether row y ends a band.
inline bool ScoreBandEnds(int32_t y, int32_t height) {
  return ((y + 1) & ((1 << SCORE_BLOCK_SHIFT) - 1)) == 0 || y + 1 == height;
}

// The absolute block sums of a finished band; clears them for the next.
uint64_t ScoreBand(int32_t *blocks, int32_t width);

// The score of the image mapped by `indices` onto the table's palette, or,
// with no indices, of every pixel mapped to its nearest entry.  `blocks`
// holds ScoreBlockBytes(width).
uint64_t ScoreMapping(const QuantizeSource *source, NearestTable *table, const uint8_t *indices, int32_t *blocks,
                      uint32_t blockBytes);

#endif
