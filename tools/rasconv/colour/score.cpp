// The quantizer's score (score.h).
#include "tools/rasconv/colour/score.h"

#include <string.h>

#include "sunraster/checked.h"

bool ScoreBlockBytes(int32_t width, uint32_t *bytes) {
  // Width 5 gives 2 blocks; width 8 gives 3, the last one spare and left at zero. ScoreBand walks
  // this same count, so the two must agree.
  return SizeMul((static_cast<uint32_t>(width) >> SCORE_BLOCK_SHIFT) + 1, 3 * sizeof(int32_t), bytes);
}

uint64_t ScoreBand(int32_t *blocks, int32_t width) {
  uint64_t score = 0;
  for (int32_t i = 0; i < 3 * ((width >> SCORE_BLOCK_SHIFT) + 1); i++) {
    // Opposite errors have already cancelled: +3 and -3 in one block add 6 as samples but 0 here.
    score += static_cast<uint32_t>(blocks[i] < 0 ? -blocks[i] : blocks[i]);
    blocks[i] = 0;
  }
  return score;
}

uint64_t ScoreMapping(const QuantizeSource *source, NearestTable *table, const uint8_t *indices, int32_t *blocks,
                      uint32_t blockBytes) {
  uint64_t score = 0;
  memset(blocks, 0, blockBytes);
  const uint8_t *p = source->pixels;
  for (int32_t y = 0; y < source->height; y++) {
    for (int32_t x = 0; x < source->width; x++, p += source->channels) {
      const uint8_t *q = table->palette[indices ? *indices++ : NearestFind(table, p[0], p[1], p[2])];
      score += ScorePixel(ScoreBlock(blocks, x), p, q);
    }
    // Height 6 ends bands at rows 3 and 5, so the short last band is counted too.
    if (ScoreBandEnds(y, source->height)) score += ScoreBand(blocks, source->width);
  }
  return score;
}
