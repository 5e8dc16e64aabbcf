// The quantizer's entry point: the exact case, then the adaptive palette and
// the mapping of every pixel to it, plain or with error diffusion.
#include "tools/rasconv/colour/quantize.h"

#include <string.h>

#include "sunraster/checked.h"
#include "tools/rasconv/colour/adaptive_palette.h"
#include "tools/rasconv/colour/nearest.h"
#include "tools/rasconv/colour/score.h"
#include "tools/rasconv/colour/tone_refine.h"

namespace {

// The distinct colours of an image that has at most 256: an open-addressed
// set four times larger than it can ever hold, so probes stay short.
const uint32_t EXACT_SLOTS = 1024;

struct ExactSet {
  uint32_t key[EXACT_SLOTS];  // 0xRRGGBB + 1; 0 is an empty slot
  uint8_t index[EXACT_SLOTS];
};

inline uint32_t ExactSlot(const ExactSet *set, uint32_t rgb) {
  uint32_t slot = (rgb * 2654435761u) >> 22;
  while (set->key[slot] && set->key[slot] != rgb + 1) slot = (slot + 1) & (EXACT_SLOTS - 1);
  return slot;
}

// Fills the palette with the image's colours and the indices with theirs;
// false (nothing written) when the image has more than `colours`.
bool ExactColours(const QuantizeSource *source, int32_t colours, uint8_t *indices, QuantizePalette *palette) {
  ExactSet set;
  memset(set.key, 0, sizeof set.key);
  size_t pixels = static_cast<size_t>(source->width) * static_cast<size_t>(source->height);
  const uint8_t *p = source->pixels;
  int32_t count = 0;
  for (size_t i = 0; i < pixels; i++, p += source->channels) {
    uint32_t rgb = PackedRgb(p), slot = ExactSlot(&set, rgb);
    if (set.key[slot]) continue;
    if (count == colours) return false;
    set.key[slot] = rgb + 1;
    memcpy(palette->colours[count++], p, 3);
  }
  palette->count = count;
  PaletteSortUnique(palette);
  for (int32_t j = 0; j < count; j++) set.index[ExactSlot(&set, PackedRgb(palette->colours[j]))] = static_cast<uint8_t>(j);
  p = source->pixels;
  for (size_t i = 0; i < pixels; i++, p += source->channels) indices[i] = set.index[ExactSlot(&set, PackedRgb(p))];
  palette->exact = true;
  return true;
}

void MapNearest(const QuantizeSource *source, NearestTable *table, uint8_t *indices) {
  size_t pixels = static_cast<size_t>(source->width) * static_cast<size_t>(source->height);
  const uint8_t *p = source->pixels;
  for (size_t i = 0; i < pixels; i++, p += source->channels) indices[i] = static_cast<uint8_t>(NearestFind(table, p[0], p[1], p[2]));
}

inline int32_t Clamp(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// How busy the picture is around pixel (x, y): the sum over its channels of
// the absolute second differences across and down (edges of the image
// repeat their pixel).  0 on a flat area or a straight ramp.
int32_t Activity(const QuantizeSource *source, int32_t x, int32_t y, const uint8_t *p) {
  size_t step = static_cast<size_t>(source->channels), row = step * static_cast<size_t>(source->width);
  const uint8_t *left = x > 0 ? p - step : p, *right = x + 1 < source->width ? p + step : p;
  const uint8_t *up = y > 0 ? p - row : p, *down = y + 1 < source->height ? p + row : p;
  int32_t activity = 0;
  for (int k = 0; k < 3; k++) {
    int32_t across = 2 * p[k] - left[k] - right[k], along = 2 * p[k] - up[k] - down[k];
    activity += (across < 0 ? -across : across) + (along < 0 ? -along : along);
  }
  return activity;
}

}  // namespace

int32_t QuantizeDiffusedShare(int32_t activity, int32_t error) {
  if (activity == 0) return 16;  // flat or a straight ramp, and no division for it
  int32_t limit = DIFFUSE_ACTIVITY_BASE + DIFFUSE_ACTIVITY_PER_ERROR * error;
  return activity >= limit ? 0 : 16 - activity * 16 / limit;
}

namespace {

inline int32_t SquaredDistance(const int32_t *v, const uint8_t *q) {
  int32_t a = v[0] - q[0], b = v[1] - q[1], c = v[2] - q[2];
  return a * a + b * b + c * c;
}

// The share of its error that a pixel passes on (quantize.h): none where
// the entry chosen for it with the carried error is much farther from that
// colour than the pixel's own nearest entry is from the pixel (the palette
// cannot follow the error there: passing it on would only smear it), else
// by how flat the picture is around it for the size of its error.
int32_t Share(const QuantizeSource *source, NearestTable *table, const DiffusionKeep &keep, int32_t x, int32_t y,
              const uint8_t *p, const int32_t *v, uint32_t j) {
  // Within the margin the test passes whatever the pixel's own distance:
  // its nearest entry is looked for only beyond it.
  int32_t chosen = SquaredDistance(v, table->palette[j]);
  if (chosen > keep.margin) {
    int32_t own[3] = {p[0], p[1], p[2]};
    int32_t plain = SquaredDistance(own, table->palette[NearestFind(table, own[0], own[1], own[2])]);
    if (chosen > keep.ratio * plain + keep.margin) return 0;
  }
  int32_t error = 0;
  for (int k = 0; k < 3; k++) error += v[k] > table->palette[j][k] ? v[k] - table->palette[j][k] : table->palette[j][k] - v[k];
  return QuantizeDiffusedShare(Activity(source, x, y, p), error);
}

// What a dithered pass tallies for the palette's refinement (DiffusedPalette):
// per entry, the per-channel counts of the colours it was chosen for, taken
// three quarters of the way from the pixel to its colour with the carried
// error added (all the way moved the entries too far for the mean error,
// half of it too little for the tone), and the pass's score (score.h).
struct DiffusionTally {
  ChannelCounts *targets;
  uint32_t chosen[256];
  int32_t *blocks;  // the score's block sums
  uint64_t score;
  uint64_t tone;    // the blocks' part of the score
};

void Tally(DiffusionTally *tally, int32_t x, const uint8_t *p, const int32_t *v, uint32_t j, const uint8_t *entry) {
  tally->chosen[j]++;
  for (int k = 0; k < 3; k++) (*tally->targets)[j][k][p[k] + (v[k] - p[k]) * 3 / 4]++;  // rounded toward the pixel
  tally->score += ScorePixel(ScoreBlock(tally->blocks, x), p, entry);
}

// Serpentine error diffusion (rows alternate direction, so that the error
// does not drift one way), limited where it buys little (Share).  Errors
// are kept in sixteenths in two rows of width + 2 pixels: the current row
// and the next.  With a tally (not null), counts what DiffusionTally holds.
// True when any pixel passed on any error.
bool MapDiffused(const QuantizeSource *source, NearestTable *table, const DiffusionKeep &keep, int32_t *errors,
                 uint8_t *indices, DiffusionTally *tally) {
  int32_t carried = 0;
  int32_t w = source->width;
  size_t rowErrors = (static_cast<size_t>(w) + 2) * 3;
  int32_t *current = errors, *next = errors + rowErrors;
  memset(current, 0, rowErrors * sizeof *current);
  for (int32_t y = 0; y < source->height; y++) {
    memset(next, 0, rowErrors * sizeof *next);
    int32_t dir = (y & 1) ? -1 : 1;
    for (int32_t step = 0; step < w; step++) {
      int32_t x = dir > 0 ? step : w - 1 - step;
      size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      const uint8_t *p = source->pixels + at * static_cast<size_t>(source->channels);
      int32_t *e = current + 3 * (x + 1), *ahead = e + 3 * dir, *below = next + 3 * (x + 1);
      int32_t v[3];
      for (int k = 0; k < 3; k++) v[k] = Clamp(p[k] + ((e[k] + 8) >> 4));
      uint32_t j = NearestFind(table, v[0], v[1], v[2]);
      indices[at] = static_cast<uint8_t>(j);
      if (tally) Tally(tally, x, p, v, j, table->palette[j]);
      int32_t share = Share(source, table, keep, x, y, p, v, j);
      if (share == 0) continue;  // nothing to pass on
      for (int k = 0; k < 3; k++) {
        int32_t err = (v[k] - table->palette[j][k]) * share / 16;
        carried |= err;
        ahead[k] += DIFFUSE_AHEAD * err;
        below[k - 3 * dir] += DIFFUSE_BELOW_BEHIND * err;
        below[k] += DIFFUSE_BELOW * err;
        below[k + 3 * dir] += DIFFUSE_BELOW_AHEAD * err;
      }
    }
    if (tally && ScoreBandEnds(y, source->height)) {
      uint64_t band = ScoreBand(tally->blocks, w);
      tally->score += band;
      tally->tone += band;
    }
    int32_t *t = current;
    current = next;
    next = t;
  }
  return carried != 0;
}

// Maps every pixel; with `errorBytes` (not 0), through error diffusion.
QuantizeStatus MapPixels(const QuantizeSource *source, const QuantizePalette *palette, uint32_t errorBytes,
                   const QuantizeAllocator *allocator, uint8_t *indices) {
  bool dither = errorBytes != 0;
  void *tableStorage = QuantizeAllocate(allocator, NearestStorageSize(palette->count));
  int32_t *errors = dither ? static_cast<int32_t *>(QuantizeAllocate(allocator, errorBytes)) : nullptr;
  QuantizeStatus status = QUANTIZE_NO_MEMORY;
  if (tableStorage && (errors || !dither)) {
    NearestTable table;
    NearestStart(&table, tableStorage, palette->colours, palette->count);
    if (dither)
      MapDiffused(source, &table, DIFFUSE_KEEP_STANDARD, errors, indices, nullptr);
    else
      MapNearest(source, &table, indices);
    status = QUANTIZE_OK;
  }
  QuantizeRelease(allocator, errors);
  QuantizeRelease(allocator, tableStorage);
  return status;
}

// One dithered pass by a rule onto the table's palette, tallied afresh;
// true when any pixel passed on any error.
bool TalliedPass(const QuantizeSource *source, NearestTable *table, const DiffusionKeep &keep, int32_t *errors,
                 uint32_t blockBytes, uint8_t *indices, DiffusionTally *tally) {
  memset(tally->targets, 0, sizeof(ChannelCounts));
  memset(tally->chosen, 0, sizeof tally->chosen);
  memset(tally->blocks, 0, blockBytes);
  tally->score = tally->tone = 0;
  return MapDiffused(source, table, keep, errors, indices, tally);
}

// The tone refinement's choice (quantize.h) for the diffusion's indices,
// whose score is `best`: the milder refinement is kept when it scores
// lower, and then the stronger one, made from the diffusion's indices
// again, when it scores lower still (where trading a little error up close
// for the tone does not pay, trading more does not either; ties to the
// earlier).
QuantizeStatus ChooseRefinement(const QuantizeSource *source, NearestTable *table, uint64_t best, int32_t *blocks,
                                uint32_t blockBytes, const QuantizeAllocator *allocator, uint8_t *indices) {
  // The refinement only betters an image: one too wide for its work keeps
  // the diffusion's indices.
  uint32_t workBytes = 0, pixels = 0;
  if (!RefineWorkBytes(source->width, &workBytes) ||
      !SizeMul(static_cast<uint32_t>(source->width), static_cast<uint32_t>(source->height), &pixels))
    return QUANTIZE_OK;
  int32_t *work = static_cast<int32_t *>(QuantizeAllocate(allocator, workBytes));
  uint8_t *diffused = static_cast<uint8_t *>(QuantizeAllocate(allocator, pixels));
  QuantizeStatus status = QUANTIZE_NO_MEMORY;
  if (work && diffused) {
    memcpy(diffused, indices, pixels);  // the diffusion's indices, then the stronger refinement of them
    uint64_t milder = RefineTone(source, table, TONE_REFINE_CLOSENESS[0], work, indices) != 0
                          ? ScoreMapping(source, table, indices, blocks, blockBytes)
                          : best;
    if (milder >= best)
      memcpy(indices, diffused, pixels);
    else if (RefineTone(source, table, TONE_REFINE_CLOSENESS[1], work, diffused) != 0 &&
             ScoreMapping(source, table, diffused, blocks, blockBytes) < milder)
      memcpy(indices, diffused, pixels);
    status = QUANTIZE_OK;
  }
  QuantizeRelease(allocator, diffused);
  QuantizeRelease(allocator, work);
  return status;
}

// Dithered mapping onto an adaptive palette (quantize.h): the image's rule,
// chosen by the score of a pass by each candidate (ties to the earlier),
// then one refinement round for the diffusion: the palette was fitted to
// the pixels, but a dithered pixel takes the entry nearest to its colour
// with the carried error added, so the entries move to the medians of
// those colours as the chosen rule's pass tallied them.  The moved palette
// is kept when its pass scores no worse (DiffusionTally), else the image is
// mapped onto the first palette again.  Last, for few entries, the tone
// refinement's choice.  Two tallies serve any number of candidates: the
// best pass so far, and the next.
QuantizeStatus DiffusedPalette(const QuantizeSource *source, QuantizePalette *palette, uint32_t errorBytes,
                               const QuantizeAllocator *allocator, uint8_t *indices) {
  uint32_t blockBytes = 0;
  if (!ScoreBlockBytes(source->width, &blockBytes)) return QUANTIZE_TOO_LARGE;
  DiffusionTally tallies[2];
  void *tableStorage = QuantizeAllocate(allocator, NearestStorageSize(palette->count));
  int32_t *errors = static_cast<int32_t *>(QuantizeAllocate(allocator, errorBytes));
  int32_t *blocks = static_cast<int32_t *>(QuantizeAllocate(allocator, blockBytes));
  for (DiffusionTally &t : tallies) {
    t.targets = static_cast<ChannelCounts *>(QuantizeAllocate(allocator, sizeof(ChannelCounts)));
    t.blocks = blocks;
  }
  QuantizeStatus status = QUANTIZE_NO_MEMORY;
  if (tableStorage && errors && blocks && tallies[0].targets && tallies[1].targets) {
    enum { STANDARD, GENTLE, LOOSE };  // the candidates, in the order they are tried
    const DiffusionKeep rules[3] = {DIFFUSE_KEEP_STANDARD, DIFFUSE_KEEP_GENTLE, DIFFUSE_KEEP_LOOSE};
    int32_t candidates = palette->count <= DIFFUSE_LOOSE_MAX_COLOURS ? 3 : 2, rule = 0;
    DiffusionTally *best = &tallies[0], *next = &tallies[1];
    // The candidates share one table (and its memo): the palette stays.
    NearestTable table;
    NearestStart(&table, tableStorage, palette->colours, palette->count);
    // A pass that passed on no error saw every pixel at its own colour, so
    // the keep test (a ratio of at least 1) never stopped it: every rule
    // makes the same pass, and the tie goes to the first.
    if (!TalliedPass(source, &table, rules[STANDARD], errors, blockBytes, indices, best)) candidates = 1;
    for (int32_t r = 1; r < candidates; r++) {
      TalliedPass(source, &table, rules[r], errors, blockBytes, indices, next);
      if (next->score < best->score) {
        DiffusionTally *t = best;
        best = next;
        next = t;
        rule = r;
      }
    }
    QuantizePalette first = *palette;
    MoveToMedians(*best->targets, best->chosen, palette->count, palette->colours);  // entries never chosen stay
    PaletteSortUnique(palette);
    // A palette that did not move would make the chosen rule's pass again,
    // and the indices hold that pass when it was the last one made.
    bool moved = palette->count != first.count ||
                 memcmp(palette->colours, first.colours, 3 * static_cast<size_t>(first.count)) != 0;
    const DiffusionTally *kept = best;  // the pass the indices end as
    if (!moved) {
      if (rule != candidates - 1) MapDiffused(source, &table, rules[rule], errors, indices, nullptr);
    } else {
      NearestStart(&table, tableStorage, palette->colours, palette->count);
      TalliedPass(source, &table, rules[rule], errors, blockBytes, indices, next);
      if (next->score > best->score) {
        *palette = first;
        NearestStart(&table, tableStorage, palette->colours, palette->count);
        MapDiffused(source, &table, rules[rule], errors, indices, nullptr);
      } else {
        kept = next;
      }
    }
    // The kept pass's tally says how much of its score is tone.  Where the
    // looser rule won (the palette follows the diffusion, as on ramps) or
    // the tone's part is under a quarter of the rest (smooth gradients), the
    // diffusion's tone is true already and the refinement, which trades
    // error up close for it, is not tried: it did not win there on any
    // image measured, and on a large image a sweep costs as much as a pass.
    bool toneLost = rule != LOOSE && 4 * kept->tone >= kept->score - kept->tone;
    status = palette->count <= TONE_REFINE_MAX_COLOURS && toneLost
                 ? ChooseRefinement(source, &table, kept->score, blocks, blockBytes, allocator, indices)
                 : QUANTIZE_OK;
  }
  QuantizeRelease(allocator, tallies[1].targets);
  QuantizeRelease(allocator, tallies[0].targets);
  QuantizeRelease(allocator, blocks);
  QuantizeRelease(allocator, errors);
  QuantizeRelease(allocator, tableStorage);
  return status;
}

// The source's checks and sizes: the pixels as the caller declares them,
// and the two rows of diffused error (width + 2 pixels of three 32-bit sums
// each) when `dither`.
QuantizeStatus CheckSource(const QuantizeSource *source, const uint8_t *indices, bool dither, uint32_t *errorBytes) {
  if (!source || !source->pixels || !indices || source->width < 1 || source->height < 1 ||
      (source->channels != 3 && source->channels != 4))
    return QUANTIZE_BAD_ARGUMENT;
  uint32_t row = 0, bytes = 0;
  *errorBytes = 0;
  if (!SizeMul(static_cast<uint32_t>(source->width), static_cast<uint32_t>(source->channels), &row) ||
      !SizeMul(row, static_cast<uint32_t>(source->height), &bytes) ||
      (dither && !SizeMul(static_cast<uint32_t>(source->width) + 2, 6 * sizeof(int32_t), errorBytes)))
    return QUANTIZE_TOO_LARGE;
  return QUANTIZE_OK;
}

}  // namespace

QuantizeStatus Quantize(const QuantizeSource *source, int32_t colours, bool dither,
                        const QuantizeAllocator *allocator, uint8_t *indices, QuantizePalette *palette) {
  if (!palette) return QUANTIZE_BAD_ARGUMENT;
  memset(palette, 0, sizeof *palette);
  if (colours < 2 || colours > 256) return QUANTIZE_BAD_ARGUMENT;
  uint32_t errorBytes = 0;
  QuantizeStatus status = CheckSource(source, indices, dither, &errorBytes);
  if (status != QUANTIZE_OK) return status;
  if (ExactColours(source, colours, indices, palette)) return QUANTIZE_OK;
  status = AdaptivePalette(source, colours, dither ? PALETTE_FOR_DIFFUSION : PALETTE_PLAIN, allocator, palette);
  if (status == QUANTIZE_OK)
    status = dither ? DiffusedPalette(source, palette, errorBytes, allocator, indices)
                    : MapPixels(source, palette, errorBytes, allocator, indices);
  if (status != QUANTIZE_OK) memset(palette, 0, sizeof *palette);
  return status;
}

QuantizeStatus QuantizeMap(const QuantizeSource *source, const QuantizePalette *palette, bool dither,
                           const QuantizeAllocator *allocator, uint8_t *indices) {
  if (!palette || palette->count < 1 || palette->count > 256) return QUANTIZE_BAD_ARGUMENT;
  uint32_t errorBytes = 0;
  QuantizeStatus status = CheckSource(source, indices, dither, &errorBytes);
  return status == QUANTIZE_OK ? MapPixels(source, palette, errorBytes, allocator, indices) : status;
}
