// The adaptive palette.  A histogram of the image at 6 bits per channel keeps
// each cell's pixel count and exact colour sums; a median cut splits the box
// of cells whose best split removes the most squared error, along the axis
// and at the plane where that split lies, until there are as many boxes as
// colours; k-means rounds over the cells then move each entry to the mean
// of the cells nearest to it (in both, cells are weighted as Weight says),
// and k-medians rounds over the pixels to the median of the pixels nearest
// to it, splitting entries where the cut left the palette short.  For a
// dithered palette of few entries the cut and the k-means rounds are made
// a second time with cells weighted by their pixels alone, and the better
// of the two takes the k-medians rounds (PaletteForDiffusion).  Sums are
// whole numbers held exactly in doubles, so the cut does not depend on the
// order of additions (nor on the order its first making left the cells in).
#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/colour/adaptive_palette.h"
#include "tools/rasconv/colour/nearest.h"
#include "tools/rasconv/colour/score.h"

namespace {

const int32_t LEVELS = 64;  // histogram cells per axis
const uint32_t HISTOGRAM_CELLS = 1u << 18;
const int32_t REFINE_ROUNDS = 8;  // k-means rounds at most; most images settle before

// Weights of the counts below this come from a table made once per palette
// (most cells hold few pixels, and the cut and every k-means round weigh
// each cell again).
const uint32_t WEIGHT_TABLE = 1024;

struct Histogram {
  const uint32_t *weights;  // WEIGHT_TABLE: Weight(count) for the counts below it
  bool byCount;             // every cell weighs 1 per pixel instead (CutPalette)
  uint32_t *count;      // HISTOGRAM_CELLS
  uint64_t (*sum)[3];   // HISTOGRAM_CELLS
  uint32_t *cells;      // the non-empty cells, grouped box by box
  uint32_t cellCount;
  uint8_t *assigned;    // cellCount: the entry each cell belongs to
};

struct Box {
  uint32_t begin, end;  // its cells: cells[begin .. end)
  int32_t axis;         // the best split: axis (-1: none) and first plane of the upper part
  int32_t plane;
  double gain;          // squared error the split removes
};

// A cell's weight in the cut and the k-means rounds, per pixel: 16 times
// the cube root of its count (rounded down, at most 4096, which a cell of
// 2^24 pixels reaches), so a cell of n pixels weighs like n^(4/3).  The
// squared error that the cut and the k-means rounds minimise spreads
// entries out to the sparse tails of the colours; the mean absolute error,
// which the k-medians rounds follow, wants more of them where the pixels
// are dense, and weighting dense cells up gives them that.  Whole numbers:
// the weighted sums stay exact in doubles (below 2^51 for any image whose
// pixels fit the size limit).
uint32_t Weight(uint32_t count) {
  uint64_t scaled = static_cast<uint64_t>(count) << 12;
  uint32_t low = 1, high = 4097;  // the root lies in [low, high)
  while (high - low > 1) {
    uint32_t mid = (low + high) / 2;
    if (static_cast<uint64_t>(mid) * mid * mid <= scaled)
      low = mid;
    else
      high = mid;
  }
  return low;
}

// Weight(n) for n in 1 .. WEIGHT_TABLE - 1: the root grows with n, so
// each step moves it on from the last.
void MakeWeights(uint32_t *weights) {
  uint32_t root = 1;
  weights[0] = 0;
  for (uint32_t n = 1; n < WEIGHT_TABLE; n++) {
    uint64_t scaled = static_cast<uint64_t>(n) << 12;
    while (static_cast<uint64_t>(root + 1) * (root + 1) * (root + 1) <= scaled) root++;
    weights[n] = root;
  }
}

inline uint32_t CellWeight(const Histogram *h, uint32_t count) {
  if (h->byCount) return 1;
  return count < WEIGHT_TABLE ? h->weights[count] : Weight(count);
}

// A colour sum as a double.  Sums stay far below 2^63, and the signed
// conversion is one instruction on the x87 where the unsigned one is a
// branch and a correction.
inline double SumValue(uint64_t sum) { return static_cast<double>(static_cast<int64_t>(sum)); }

// The rounded mean of a cell's channel: a 32-bit division whenever the sum
// allows (a 64-bit one is a library call on a 32-bit machine).
inline int32_t CellMean(uint64_t sum, uint32_t n) {
  uint64_t rounded = sum + n / 2;
  if (rounded <= UINT32_MAX) return static_cast<int32_t>(static_cast<uint32_t>(rounded) / n);
  return static_cast<int32_t>(rounded / n);
}

inline int32_t Coordinate(uint32_t cell, int32_t axis) {
  return static_cast<int32_t>(cell >> (12 - 6 * axis) & (LEVELS - 1));
}

void Count(const QuantizeSource *source, Histogram *h) {
  size_t pixels = static_cast<size_t>(source->width) * static_cast<size_t>(source->height);
  const uint8_t *p = source->pixels;
  for (size_t i = 0; i < pixels; i++, p += source->channels) {
    uint32_t cell = static_cast<uint32_t>(p[0] >> 2) << 12 | static_cast<uint32_t>(p[1] >> 2) << 6 | p[2] >> 2;
    h->count[cell]++;
    h->sum[cell][0] += p[0];
    h->sum[cell][1] += p[1];
    h->sum[cell][2] += p[2];
  }
  h->cellCount = 0;
  for (uint32_t c = 0; c < HISTOGRAM_CELLS; c++)
    if (h->count[c]) h->cells[h->cellCount++] = c;
}

inline double SquaredNorm(const double s[3]) { return s[0] * s[0] + s[1] * s[1] + s[2] * s[2]; }

// Finds the box's split that removes the most squared error: the error of a
// set of n pixels with colour sum S falls by |S_low|^2/n_low +
// |S_high|^2/n_high - |S|^2/n when it is cut in two.
void PlanSplit(const Histogram *h, Box *box) {
  double n[3][LEVELS], s[3][LEVELS][3];
  memset(n, 0, sizeof n);
  memset(s, 0, sizeof s);
  for (uint32_t i = box->begin; i < box->end; i++) {
    uint32_t c = h->cells[i];
    double w = CellWeight(h, h->count[c]);
    double count = h->count[c] * w, sum[3] = {SumValue(h->sum[c][0]) * w, SumValue(h->sum[c][1]) * w,
                                              SumValue(h->sum[c][2]) * w};
    for (int32_t a = 0; a < 3; a++) {
      int32_t x = Coordinate(c, a);
      n[a][x] += count;
      for (int k = 0; k < 3; k++) s[a][x][k] += sum[k];
    }
  }
  double total = 0, totalSum[3] = {0, 0, 0};
  for (int32_t x = 0; x < LEVELS; x++) {
    total += n[0][x];
    for (int k = 0; k < 3; k++) totalSum[k] += s[0][x][k];
  }
  double base = SquaredNorm(totalSum) / total;
  box->axis = -1;
  box->gain = 0;
  for (int32_t a = 0; a < 3; a++) {
    double low = 0, lowSum[3] = {0, 0, 0};
    for (int32_t plane = 1; plane < LEVELS; plane++) {
      low += n[a][plane - 1];
      for (int k = 0; k < 3; k++) lowSum[k] += s[a][plane - 1][k];
      double high = total - low;
      if (low == 0 || high == 0) continue;
      double highSum[3] = {totalSum[0] - lowSum[0], totalSum[1] - lowSum[1], totalSum[2] - lowSum[2]};
      double gain = SquaredNorm(lowSum) / low + SquaredNorm(highSum) / high - base;
      if (gain > box->gain) {
        box->gain = gain;
        box->axis = a;
        box->plane = plane;
      }
    }
  }
}

// Splits box b as planned into b and a new box at boxes[count].
void Split(Histogram *h, Box *boxes, int32_t b, int32_t count) {
  Box *box = &boxes[b];
  // The lower part keeps its cells in order, and the upper part nearly
  // so: the cells stay close to the histogram's order, which later passes
  // over them read far faster than scattered cells (which part a cell
  // lands in is all the cut needs; order plays no part in the sums).
  uint32_t i = box->begin;
  for (uint32_t r = box->begin; r < box->end; r++) {
    if (Coordinate(h->cells[r], box->axis) >= box->plane) continue;
    uint32_t t = h->cells[i];
    h->cells[i++] = h->cells[r];
    h->cells[r] = t;
  }
  boxes[count].begin = i;
  boxes[count].end = box->end;
  box->end = i;
  PlanSplit(h, box);
  PlanSplit(h, &boxes[count]);
}

int32_t MedianCut(Histogram *h, int32_t colours, Box *boxes) {
  boxes[0].begin = 0;
  boxes[0].end = h->cellCount;
  PlanSplit(h, &boxes[0]);
  int32_t count = 1;
  while (count < colours) {
    int32_t best = -1;
    for (int32_t b = 0; b < count; b++)
      if (boxes[b].axis >= 0 && (best < 0 || boxes[b].gain > boxes[best].gain)) best = b;
    if (best < 0) break;  // every box is a single cell
    Split(h, boxes, best, count++);
  }
  return count;
}

struct Centre {
  double n, s[3];
};

// Sets palette entry j to the rounded mean of its centre's pixels, if any.
void MoveToMeans(const Centre *centres, int32_t count, uint8_t (*palette)[3]) {
  for (int32_t j = 0; j < count; j++) {
    if (centres[j].n == 0) continue;
    for (int k = 0; k < 3; k++) palette[j][k] = static_cast<uint8_t>(centres[j].s[k] / centres[j].n + 0.5);
  }
}

void Accumulate(const Histogram *h, uint32_t i, Centre *centre) {
  uint32_t c = h->cells[i];
  double w = CellWeight(h, h->count[c]);
  centre->n += h->count[c] * w;
  for (int k = 0; k < 3; k++) centre->s[k] += SumValue(h->sum[c][k]) * w;
}

// k-means over the cells, each weighted by its pixels and placed at its
// mean colour, from the boxes' means; stops when no cell changes entry.
void Refine(Histogram *h, const Box *boxes, int32_t count, void *tableStorage, uint8_t (*palette)[3]) {
  Centre centres[256];
  memset(centres, 0, sizeof centres);
  for (int32_t b = 0; b < count; b++)
    for (uint32_t i = boxes[b].begin; i < boxes[b].end; i++) {
      h->assigned[i] = static_cast<uint8_t>(b);
      Accumulate(h, i, &centres[b]);
    }
  MoveToMeans(centres, count, palette);
  NearestTable table;
  for (int32_t round = 0; round < REFINE_ROUNDS; round++) {
    NearestStart(&table, tableStorage, palette, count);
    memset(centres, 0, sizeof centres);
    bool changed = false;
    for (uint32_t i = 0; i < h->cellCount; i++) {
      uint32_t c = h->cells[i];
      int32_t mean[3];
      for (int k = 0; k < 3; k++) mean[k] = CellMean(h->sum[c][k], h->count[c]);
      uint32_t j = NearestFind(&table, mean[0], mean[1], mean[2]);
      changed = changed || j != h->assigned[i];
      h->assigned[i] = static_cast<uint8_t>(j);
      Accumulate(h, i, &centres[j]);
    }
    if (!changed) break;
    MoveToMeans(centres, count, palette);
  }
}

// The k-medians rounds' ChannelCounts (adaptive_palette.h): 768 KiB, two of
// them (a pass kept while a trial makes another) inside the histogram's
// counts, which are done with by then.
// Four rounds (each lowers the mean error a little more, most of it in the
// first two); more (up to MEDIAN_ROUNDS_FILLING) while entries are being
// split to fill the palette.
const int32_t MEDIAN_ROUNDS = 4, MEDIAN_ROUNDS_FILLING = 8;
static_assert(2 * sizeof(ChannelCounts) <= HISTOGRAM_CELLS * (sizeof(uint32_t) + sizeof(uint64_t[3])),
              "two passes' channel counts fit in the histogram's counts");

// The least value v of a channel's counts with more than half of `pixels` at
// or below it, counting from `from`.
int32_t Median(const uint32_t *counts, int32_t from, int32_t to, uint32_t pixels) {
  uint32_t below = 0;
  int32_t v = from;
  while (v < to && 2 * (below + counts[v]) <= pixels) below += counts[v++];
  return v;
}

// The spread of an entry's pixels along the channel where it is widest:
// the sum of their distances from the entry's value in that channel (0 for
// an entry of at most one pixel), and that channel.
uint64_t WidestSpread(const ChannelCounts &counts, const uint32_t *pixels, int32_t j, const uint8_t (*palette)[3],
                      int32_t *axis) {
  uint64_t widest = 0;
  *axis = 0;
  for (int k = 0; k < 3 && pixels[j] > 1; k++) {
    int32_t m = palette[j][k];
    uint64_t d = 0;
    for (int32_t v = 0; v < 256; v++) d += static_cast<uint64_t>(counts[j][k][v]) * static_cast<uint32_t>(v > m ? v - m : m - v);
    if (d > widest) widest = d, *axis = k;
  }
  return widest;
}

// Splits entry j's pixels in two along `axis` at its value there: j takes
// the median of the lower side, entry `into` (a copy of j otherwise) that of
// the upper.  The lower side ends below the value when that is the top one
// (the spread says the pixels are not all at it).
void SplitEntry(const ChannelCounts &counts, const uint32_t *pixels, int32_t j, int32_t axis, int32_t into,
                uint8_t (*palette)[3]) {
  const uint32_t *c = counts[j][axis];
  int32_t m = palette[j][axis];
  uint32_t low = 0;
  for (int32_t v = 0; v <= m; v++) low += c[v];
  if (low == pixels[j]) low -= c[m--];
  memcpy(palette[into], palette[j], 3);
  palette[j][axis] = static_cast<uint8_t>(Median(c, 0, m, low));
  palette[into][axis] = static_cast<uint8_t>(Median(c, m + 1, 255, pixels[j] - low));
}

// When the median cut ran out of cells to split (an image of few colours
// packed into few histogram cells, such as a smooth two-colour gradient),
// the palette has fewer entries than it may: splits entries in two, those
// whose pixels lie farthest from their median along one channel first, at
// that median (each half at the median of its side), once each a round.
// True when it split any.
bool SplitWidest(const ChannelCounts &counts, const uint32_t *pixels, int32_t colours, int32_t *count,
                 uint8_t (*palette)[3]) {
  uint64_t spread[256];
  int32_t axis[256], entries = *count;
  bool split = false;
  if (entries >= colours) return false;  // full: the spreads would go unused
  for (int32_t j = 0; j < entries; j++) spread[j] = WidestSpread(counts, pixels, j, palette, &axis[j]);
  while (*count < colours) {
    int32_t best = -1;
    for (int32_t j = 0; j < entries; j++)
      if (spread[j] > 0 && (best < 0 || spread[j] > spread[best])) best = j;
    if (best < 0) break;
    SplitEntry(counts, pixels, best, axis[best], (*count)++, palette);
    spread[best] = 0;
    split = true;
  }
  return split;
}

// The pixels that the k-medians passes count: the image's distinct colours
// with their pixel counts when it has few for its size (a gradient or a
// flat drawing repeats a few hundred colours, a photograph its colours
// several times over), so that each pass searches and counts a colour once
// instead of every pixel; else the pixels themselves.
struct PixelSet {
  const QuantizeSource *source;
  const uint32_t *colours;  // 0xRRGGBB
  const uint32_t *pixels;   // per colour
  uint32_t distinct;        // colours listed; 0: the pixels themselves
};
// The set of distinct colours: open-addressed, at least twice as many
// slots as it may hold (keys 0xRRGGBB + 1, 0 for an empty slot, then a
// pixel count per slot), in the histogram's counts beside the rounds' two
// ChannelCounts (the k-means rounds are done with the histogram by then).
// It holds at most half the image's pixels and at most DISTINCT_MAX
// colours: with more, a pass over the colours would save too little over
// one over the pixels to pay for gathering them.  Photographs of a few
// hundred thousand pixels repeat their colours 2 to 15 times over.
const uint32_t DISTINCT_MAX_BITS = 18, DISTINCT_MAX = 1u << DISTINCT_MAX_BITS;
static_assert(2 * sizeof(ChannelCounts) + 2 * (2 * DISTINCT_MAX) * sizeof(uint32_t) <=
                  HISTOGRAM_CELLS * (sizeof(uint32_t) + sizeof(uint64_t[3])),
              "the set fits in the histogram's counts beside the rounds' counts");

// Gathers the distinct colours into `set` (distinct 0: too many, count the
// pixels); `storage` is the histogram's counts.
void GatherColours(const QuantizeSource *source, void *storage, PixelSet *set) {
  set->source = source;
  set->distinct = 0;
  size_t n = static_cast<size_t>(source->width) * static_cast<size_t>(source->height);
  uint32_t limit = n / 2 < DISTINCT_MAX ? static_cast<uint32_t>(n / 2) : DISTINCT_MAX, bits = 1;
  while ((1u << bits) < 2 * limit) bits++;  // slots: a power of two, at least twice the limit
  uint32_t slots = 1u << bits;
  uint32_t *keys = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(storage) + 2 * sizeof(ChannelCounts));
  uint32_t *pixels = keys + slots;
  memset(keys, 0, slots * sizeof *keys);
  const uint8_t *p = source->pixels;
  uint32_t last = 0, slot = 0, found = 0;
  for (size_t i = 0; i < n; i++, p += source->channels) {
    uint32_t key = PackedRgb(p) + 1;
    if (key != last) {  // a run of one colour finds its slot once
      last = key;
      slot = (key * 2654435761u) >> (32 - bits);
      while (keys[slot] && keys[slot] != key) slot = (slot + 1) & (slots - 1);
      if (!keys[slot]) {
        if (found == limit) return;
        keys[slot] = key, pixels[slot] = 0, found++;
      }
    }
    pixels[slot]++;
  }
  uint32_t d = 0;
  for (uint32_t s = 0; s < slots; s++)
    if (keys[s]) keys[d] = keys[s] - 1, pixels[d++] = pixels[s];
  set->colours = keys;
  set->pixels = pixels;
  set->distinct = d;
}

// Counts `n` pixels of colour p for its nearest entry; their absolute
// error, summed over the channels.
inline uint64_t CountColour(NearestTable *table, ChannelCounts &counts, uint32_t *nearest, const uint8_t *p,
                            uint32_t n) {
  uint32_t j = NearestFind(table, p[0], p[1], p[2]), d = 0;
  nearest[j] += n;
  for (int k = 0; k < 3; k++) {
    counts[j][k][p[k]] += n;
    d += static_cast<uint32_t>(p[k] > table->palette[j][k] ? p[k] - table->palette[j][k] : table->palette[j][k] - p[k]);
  }
  return static_cast<uint64_t>(n) * d;
}

// One pass over the pixels (or the distinct colours, with their counts):
// per entry, the count of the pixels nearest to it and their per-channel
// counts; gives back the absolute error of every sample mapped to its
// nearest entry, summed.
uint64_t CountNearest(const PixelSet *set, NearestTable *table, ChannelCounts &counts, uint32_t *nearest) {
  memset(counts, 0, sizeof counts);
  memset(nearest, 0, 256 * sizeof *nearest);
  uint64_t error = 0;
  for (uint32_t i = 0; i < set->distinct; i++) {
    uint8_t p[3] = {static_cast<uint8_t>(set->colours[i] >> 16), static_cast<uint8_t>(set->colours[i] >> 8),
                    static_cast<uint8_t>(set->colours[i])};
    error += CountColour(table, counts, nearest, p, set->pixels[i]);
  }
  if (set->distinct) return error;
  const QuantizeSource *source = set->source;
  size_t pixels = static_cast<size_t>(source->width) * static_cast<size_t>(source->height);
  const uint8_t *p = source->pixels;
  for (size_t i = 0; i < pixels; i++, p += source->channels) error += CountColour(table, counts, nearest, p, 1);
  return error;
}

// What it costs, roughly, to give up entry j: its pixels and those of the
// entry that lies nearest to it (in absolute distance, weighted by both
// counts as n_j n_a / (n_j + n_a)) would share one entry.  0 for an entry
// no pixel is nearest to.
uint64_t RemovalCost(const uint32_t *pixels, int32_t j, int32_t count, const uint8_t (*palette)[3]) {
  if (pixels[j] == 0) return 0;
  uint64_t least = UINT64_MAX;
  for (int32_t a = 0; a < count; a++) {
    if (a == j) continue;
    uint32_t d = 0;
    for (int k = 0; k < 3; k++) d += static_cast<uint32_t>(palette[a][k] > palette[j][k] ? palette[a][k] - palette[j][k] : palette[j][k] - palette[a][k]);
    uint64_t both = static_cast<uint64_t>(pixels[a]) + pixels[j];
    uint64_t cost = static_cast<uint64_t>(pixels[a]) * pixels[j] / both * d;
    if (cost < least) least = cost;
  }
  return least;
}

// The k-medians rounds end in a local optimum: each entry sits at the
// median of its pixels, but an entry may cover a wide spread of pixels
// while two others share a tight group.  Each trial exchanges up to
// EXCHANGES_PER_TRIAL such pairs at once (the entry whose pixels spread
// widest is split in two, in the place of the entry that costs least to
// give up, while half the spread outweighs that cost; each entry once a
// trial), takes one k-medians round and keeps the result only when the
// absolute error of the whole image falls; else the palette goes back and
// the trials stop.  One trial (two passes over the image) buys most of the
// gain: a second lowered the dithered mean error of three photographs at
// 256 colours by 0.1-0.7 % more, for two more passes.
const int32_t EXCHANGE_TRIALS = 1, EXCHANGES_PER_TRIAL = 16;

// Exchanges of one trial on the palette (counts and nearest are the pass
// over it); the number made.
int32_t Exchange(const ChannelCounts &counts, const uint32_t *nearest, int32_t count, uint8_t (*palette)[3]) {
  uint64_t spread[256], cost[256];
  int32_t axis[256];
  bool taken[256];
  for (int32_t j = 0; j < count; j++) {
    spread[j] = WidestSpread(counts, nearest, j, palette, &axis[j]);
    cost[j] = RemovalCost(nearest, j, count, palette);
    taken[j] = false;
  }
  int32_t made = 0;
  while (made < EXCHANGES_PER_TRIAL) {
    int32_t wide = -1, cheap = -1;
    for (int32_t j = 0; j < count; j++)
      if (!taken[j] && (wide < 0 || spread[j] > spread[wide])) wide = j;
    for (int32_t j = 0; j < count; j++)
      if (!taken[j] && j != wide && (cheap < 0 || cost[j] < cost[cheap])) cheap = j;
    if (wide < 0 || cheap < 0 || spread[wide] <= 2 * cost[cheap]) break;
    taken[wide] = taken[cheap] = true;
    SplitEntry(counts, nearest, wide, axis[wide], cheap, palette);
    made++;
  }
  return made;
}

// One pass's counts: per entry, its pixels' per-channel counts and their number.
struct PassCounts {
  ChannelCounts *channels;
  uint32_t nearest[256];
};

// The trials on a full palette, from the pass over it in `pass` (whose
// error is `error`); `spare` takes the trials' passes.  On return `pass`
// holds the pass over the palette kept.
void ExchangeEntries(const PixelSet *set, void *tableStorage, int32_t count, uint64_t error,
                     PassCounts **pass, PassCounts **spare, uint8_t (*palette)[3]) {
  uint8_t trial[256][3];
  NearestTable table;
  for (int32_t t = 0; t < EXCHANGE_TRIALS; t++) {
    memcpy(trial, palette, 3 * static_cast<size_t>(count));
    if (Exchange(*(*pass)->channels, (*pass)->nearest, count, trial) == 0) return;
    NearestStart(&table, tableStorage, trial, count);
    CountNearest(set, &table, *(*spare)->channels, (*spare)->nearest);
    MoveToMedians(*(*spare)->channels, (*spare)->nearest, count, trial);
    NearestStart(&table, tableStorage, trial, count);
    uint64_t after = CountNearest(set, &table, *(*spare)->channels, (*spare)->nearest);
    if (after >= error) return;
    memcpy(palette, trial, 3 * static_cast<size_t>(count));
    error = after;
    PassCounts *kept = *spare;
    *spare = *pass;
    *pass = kept;
  }
}

// k-medians rounds over the pixels themselves, from the k-means palette,
// filling the palette up to `colours` entries where the cut left it short.
// The last round of a full palette tries exchanges of entries before its
// move.  `countStorage` holds two passes' channel counts.
void RefineOnPixels(const PixelSet *set, void *countStorage, void *tableStorage, int32_t colours,
                    int32_t *count, uint8_t (*palette)[3]) {
  PassCounts first, second, *pass = &first, *spare = &second;
  first.channels = static_cast<ChannelCounts *>(countStorage);
  second.channels = first.channels + 1;
  NearestTable table;
  bool filling = true;
  for (int32_t round = 0; round < MEDIAN_ROUNDS || (filling && round < MEDIAN_ROUNDS_FILLING); round++) {
    NearestStart(&table, tableStorage, palette, *count);
    uint64_t error = CountNearest(set, &table, *pass->channels, pass->nearest);
    // A full palette splits nothing, so this round is the last.
    if (round + 1 >= MEDIAN_ROUNDS && *count == colours)
      ExchangeEntries(set, tableStorage, *count, error, &pass, &spare, palette);
    MoveToMedians(*pass->channels, pass->nearest, *count, palette);
    filling = SplitWidest(*pass->channels, pass->nearest, colours, count, palette);
  }
}

// The cut and the k-means rounds, the dense cells weighted up or (byCount)
// every cell weighing by its pixels alone; the number of entries made.
int32_t CutPalette(Histogram *h, bool byCount, int32_t colours, Box *boxes, void *tableStorage,
                   uint8_t (*palette)[3]) {
  h->byCount = byCount;
  int32_t count = MedianCut(h, colours, boxes);
  Refine(h, boxes, count, tableStorage, palette);
  h->byCount = false;
  return count;
}

// The plain mapping's score of a cut's palette, sorted as the palette
// given back will be (ties between entries then go as they would there).
uint64_t CutScore(const QuantizeSource *source, const uint8_t (*cut)[3], int32_t count, void *tableStorage,
                  int32_t *blocks, uint32_t blockBytes) {
  QuantizePalette sorted;
  memcpy(sorted.colours, cut, 3 * static_cast<size_t>(count));
  sorted.count = count;
  PaletteSortUnique(&sorted);
  NearestTable table;
  NearestStart(&table, tableStorage, sorted.colours, sorted.count);
  return ScoreMapping(source, &table, nullptr, blocks, blockBytes);
}

// For a dithered palette of few entries, the cut and k-means rounds are
// made a second time with every cell weighing by its pixels alone, and the
// two palettes compete by the score (score.h) of the image mapped to each
// without diffusion (ties to the first): where dense colours pull the
// entries together, the diffusion can no longer reach the tone of the
// sparse ones, which the block part of the score sees.  `palette` and
// `count` take the winner.
QuantizeStatus PaletteForDiffusion(const QuantizeSource *source, Histogram *h, Box *boxes, void *tableStorage,
                                   const QuantizeAllocator *allocator, int32_t colours, int32_t *count,
                                   uint8_t (*palette)[3]) {
  uint32_t blockBytes = 0;
  if (!ScoreBlockBytes(source->width, &blockBytes)) return QUANTIZE_TOO_LARGE;
  int32_t *blocks = static_cast<int32_t *>(QuantizeAllocate(allocator, blockBytes));
  if (!blocks) return QUANTIZE_NO_MEMORY;
  uint8_t byCount[256][3];
  int32_t other = CutPalette(h, true, colours, boxes, tableStorage, byCount);
  if (CutScore(source, byCount, other, tableStorage, blocks, blockBytes) <
      CutScore(source, palette, *count, tableStorage, blocks, blockBytes)) {
    memcpy(palette, byCount, 3 * static_cast<size_t>(other));
    *count = other;
  }
  QuantizeRelease(allocator, blocks);
  return QUANTIZE_OK;
}

int ComparePacked(const void *a, const void *b) {
  uint32_t x = PackedRgb(static_cast<const uint8_t *>(a)), y = PackedRgb(static_cast<const uint8_t *>(b));
  return x < y ? -1 : x > y;
}

}  // namespace

void PaletteSortUnique(QuantizePalette *palette) {
  qsort(palette->colours, static_cast<size_t>(palette->count), sizeof palette->colours[0], ComparePacked);
  int32_t n = 0;
  for (int32_t j = 0; j < palette->count; j++)
    if (n == 0 || PackedRgb(palette->colours[n - 1]) != PackedRgb(palette->colours[j]))
      memmove(palette->colours[n++], palette->colours[j], 3);
  palette->count = n;
}

QuantizeStatus AdaptivePalette(const QuantizeSource *source, int32_t colours, PaletteKind kind,
                               const QuantizeAllocator *allocator, QuantizePalette *palette) {
  Histogram h;
  memset(&h, 0, sizeof h);
  uint32_t weights[WEIGHT_TABLE];
  MakeWeights(weights);
  h.weights = weights;
  size_t countBytes = HISTOGRAM_CELLS * sizeof(uint32_t), sumBytes = HISTOGRAM_CELLS * sizeof(uint64_t[3]);
  void *counts = QuantizeAllocate(allocator, countBytes + sumBytes);
  void *lists = QuantizeAllocate(allocator, HISTOGRAM_CELLS * (sizeof(uint32_t) + 1));
  void *tableStorage = QuantizeAllocate(allocator, NearestStorageSize(colours));
  QuantizeStatus status = QUANTIZE_NO_MEMORY;
  if (counts && lists && tableStorage) {
    memset(counts, 0, countBytes + sumBytes);
    h.sum = static_cast<uint64_t(*)[3]>(counts);
    h.count = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(counts) + sumBytes);
    h.cells = static_cast<uint32_t *>(lists);
    h.assigned = reinterpret_cast<uint8_t *>(h.cells + HISTOGRAM_CELLS);
    Count(source, &h);
    Box boxes[256];
    int32_t count = CutPalette(&h, kind == PALETTE_CUT_BY_COUNT, colours, boxes, tableStorage, palette->colours);
    bool cutAlone = kind == PALETTE_CUT_DENSE || kind == PALETTE_CUT_BY_COUNT;
    status = kind == PALETTE_FOR_DIFFUSION && colours <= DIFFUSION_CHOICE_MAX_COLOURS
                 ? PaletteForDiffusion(source, &h, boxes, tableStorage, allocator, colours, &count, palette->colours)
                 : QUANTIZE_OK;
    if (status == QUANTIZE_OK && !cutAlone) {
      PixelSet set;
      GatherColours(source, counts, &set);
      RefineOnPixels(&set, counts, tableStorage, colours, &count, palette->colours);
    }
    palette->count = count;
    PaletteSortUnique(palette);
  }
  QuantizeRelease(allocator, tableStorage);
  QuantizeRelease(allocator, lists);
  QuantizeRelease(allocator, counts);
  return status;
}

void MoveToMedians(const ChannelCounts &counts, const uint32_t *pixels, int32_t count, uint8_t (*palette)[3]) {
  for (int32_t j = 0; j < count; j++) {
    if (pixels[j] == 0) continue;
    for (int k = 0; k < 3; k++) palette[j][k] = static_cast<uint8_t>(Median(counts[j][k], 0, 255, pixels[j]));
  }
}
