// The converter's colour quantizer: the exact case, the palette bound, the
// exactness of the nearest-colour search, the diffusion's rules pixel for
// pixel and the choice between them, the tone refinement pixel for pixel
// and when it is kept, the palette's medians, its exchanges of entries and
// its dithered round, determinism, what error diffusion changes, tiny
// images, bad arguments and every allocation failing in turn.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/rasconv/colour/adaptive_palette.h"
#include "tools/rasconv/colour/image_reduce.h"
#include "tools/rasconv/colour/nearest.h"
#include "tools/rasconv/colour/quantize.h"
#include "tools/rasconv/colour/tone_refine.h"

namespace {

struct Picture {
  int32_t width, height, channels;
  std::vector<uint8_t> pixels;
};

// A photo-like picture: smooth gradients in every channel with noise from
// a fixed generator, so it has far more colours than any palette.
Picture Photo(int32_t width, int32_t height, int32_t channels) {
  Picture p{width, height, channels, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(channels))};
  uint32_t noise = 12345;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++)
      for (int32_t c = 0; c < channels; c++) {
        noise = noise * 1664525u + 1013904223u;
        int32_t v = (x * 255 / (width > 1 ? width - 1 : 1) * (c + 1) + y * 255 / (height > 1 ? height - 1 : 1) * (3 - c)) / 4;
        v += int32_t(noise >> 28) - 8;
        p.pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  return p;
}

// A textured picture: the photo-like gradients under coarse noise (up to
// 48 either way, the same in every channel, as in fur or grass), which
// stops much of the diffusion and loses the tone the refinement recovers.
Picture Textured(int32_t width, int32_t height) {
  Picture p = Photo(width, height, 3);
  uint32_t noise = 777;
  for (size_t k = 0; k < size_t(width) * size_t(height); k++) {
    noise = noise * 1664525u + 1013904223u;
    int32_t d = int32_t(noise >> 25) - 64;
    d = d * 3 / 4;
    for (int c = 0; c < 3; c++) {
      int32_t v = p.pixels[3 * k + size_t(c)] + d;
      p.pixels[3 * k + size_t(c)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return p;
}

// A sky: a vertical blue gradient, with noise of `noiseBits` bits (the
// same in every channel).
Picture Sky(int32_t width, int32_t height, int32_t noiseBits) {
  Picture p{width, height, 3, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  uint32_t noise = 99;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      noise = noise * 1664525u + 1013904223u;
      int32_t n = noiseBits ? int32_t(noise >> (32 - noiseBits)) - (1 << (noiseBits - 1)) : 0;
      uint8_t *q = &p.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
      q[0] = uint8_t(std::min(255, std::max(0, 40 + 150 * y / (height - 1) + n)));
      q[1] = uint8_t(std::min(255, std::max(0, 80 + 120 * y / (height - 1) + n)));
      q[2] = uint8_t(std::min(255, std::max(0, 200 + 40 * y / (height - 1) + n)));
    }
  return p;
}

// A picture of `colours` distinct colours (red-green-blue i * 37, i * 101,
// i * 13 mod 256 over i < colours), pixel k taking colour k % colours; with
// four channels the alpha byte varies on its own, and plays no part.
Picture FewColours(int32_t width, int32_t height, int32_t channels, int32_t colours) {
  Picture p{width, height, channels, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(channels))};
  for (size_t k = 0; k < size_t(width) * size_t(height); k++) {
    uint32_t i = uint32_t(k % size_t(colours));
    uint8_t *q = &p.pixels[k * size_t(channels)];
    q[0] = uint8_t(i * 37), q[1] = uint8_t(i * 101), q[2] = uint8_t(i * 13 + (i >> 8));
    if (channels == 4) q[3] = uint8_t(k * 7);
  }
  return p;
}

struct Result {
  QuantizeStatus status;
  QuantizePalette palette;
  std::vector<uint8_t> indices;
};

Result Reduce(const Picture &p, int32_t colours, bool dither, const QuantizeAllocator *allocator = nullptr) {
  Result r;
  r.indices.assign(size_t(p.width) * size_t(p.height), 0);
  QuantizeSource source{p.pixels.data(), p.width, p.height, p.channels};
  r.status = Quantize(&source, colours, dither, allocator, r.indices.data(), &r.palette);
  return r;
}

uint32_t Packed(const uint8_t *c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; }

// The palette is sorted by 0xRRGGBB without repeats, within the bound, and
// every index points into it.
void ExpectWellFormed(const Result &r, int32_t colours) {
  ASSERT_EQ(r.status, QUANTIZE_OK);
  EXPECT_GE(r.palette.count, 1);
  EXPECT_LE(r.palette.count, colours);
  for (int32_t j = 1; j < r.palette.count; j++)
    EXPECT_LT(Packed(r.palette.colours[j - 1]), Packed(r.palette.colours[j])) << "entry " << j;
  for (uint8_t i : r.indices) ASSERT_LT(i, r.palette.count);
}

double MeanError(const Picture &p, const Result &r) {
  double sum = 0;
  for (size_t k = 0; k < r.indices.size(); k++)
    for (int c = 0; c < 3; c++) sum += abs(int(p.pixels[k * size_t(p.channels) + size_t(c)]) - int(r.palette.colours[r.indices[k]][c]));
  return sum / (3.0 * r.indices.size());
}

TEST(Quantize, FewColoursComeBackExactlyInEitherMode) {
  struct Case {
    int32_t width, height, channels, distinct, colours;
  } cases[] = {
      {1, 1, 3, 1, 2},      {1, 1, 4, 1, 256},  {1, 7, 3, 7, 8},      {300, 1, 3, 2, 2},
      {16, 16, 3, 16, 16},  {33, 9, 4, 16, 16}, {64, 64, 3, 256, 256}, {40, 40, 4, 200, 256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << ", " << c.distinct
                                    << " colours of " << c.colours);
    Picture p = FewColours(c.width, c.height, c.channels, c.distinct);
    for (bool dither : {false, true}) {
      Result r = Reduce(p, c.colours, dither);
      ExpectWellFormed(r, c.colours);
      EXPECT_TRUE(r.palette.exact);
      EXPECT_EQ(r.palette.count, c.distinct);
      for (size_t k = 0; k < r.indices.size(); k++)
        ASSERT_EQ(Packed(r.palette.colours[r.indices[k]]), Packed(&p.pixels[k * size_t(c.channels)])) << "pixel " << k;
    }
  }
}

TEST(Quantize, ManyColoursKeepTheBoundAndMapToTheNearestEntry) {
  Picture p = Photo(97, 61, 3);
  for (int32_t colours : {2, 3, 16, 255, 256}) {
    SCOPED_TRACE(colours);
    Result r = Reduce(p, colours, false);
    ExpectWellFormed(r, colours);
    EXPECT_FALSE(r.palette.exact);
    EXPECT_GE(r.palette.count, colours * 3 / 4);  // a photo-like picture fills the palette
    // Without diffusion every pixel gets the nearest entry, ties to the lowest index.
    for (size_t k = 0; k < r.indices.size(); k++) {
      const uint8_t *q = &p.pixels[k * 3];
      int32_t best = 0, bestDistance = INT32_MAX;
      for (int32_t j = 0; j < r.palette.count; j++) {
        int32_t d = 0;
        for (int c = 0; c < 3; c++) d += (q[c] - r.palette.colours[j][c]) * (q[c] - r.palette.colours[j][c]);
        if (d < bestDistance) bestDistance = d, best = j;
      }
      ASSERT_EQ(r.indices[k], best) << "pixel " << k;
    }
  }
}

// The diffusion as its rule is written (quantize.h), spelt out on its own
// with its weights as numbers: the serpentine order, the whole carried error
// taken (in sixteenths, rounded), the share passed on (none where the chosen
// entry is farther from the colour than the rule's ratio times the pixel's
// own nearest distance plus its margin, squared: 4 and 32 in the standard
// rule, 2 and 32 in the gentler one, 8 and 8 in the looser one; else falling
// from 16 with the activity to 0 at 32 + 4 x the error), and the weights
// ahead, below behind, below and below ahead.  Nearest: least squared
// distance, ties to the lowest index.
struct Weights {
  int32_t ahead, belowBehind, below, belowAhead;
};
const Weights FLOYD_STEINBERG = {7, 3, 5, 1};
struct Keep {
  int32_t ratio, margin;
};
const Keep RULES[3] = {{4, 32}, {2, 32}, {8, 8}};  // standard, gentler, looser
const int32_t STANDARD = 0, LOOSE_MAX_COLOURS = 16;

// With `colours`, also gives each pixel's colour with the carried error added.
std::vector<uint8_t> ModelDiffusion(const Picture &p, const QuantizePalette &palette, Weights weights,
                                    int32_t rule = STANDARD, std::vector<int32_t> *colours = nullptr) {
  const Keep keep = RULES[rule];
  auto nearest = [&](const int32_t *v, int32_t *distance) {
    int32_t best = 0;
    *distance = INT32_MAX;
    for (int32_t j = 0; j < palette.count; j++) {
      int32_t d = 0;
      for (int k = 0; k < 3; k++) d += (v[k] - palette.colours[j][k]) * (v[k] - palette.colours[j][k]);
      if (d < *distance) *distance = d, best = j;
    }
    return best;
  };
  auto at = [&](int32_t x, int32_t y, int k) {
    x = x < 0 ? 0 : x >= p.width ? p.width - 1 : x;
    y = y < 0 ? 0 : y >= p.height ? p.height - 1 : y;
    return int32_t(p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(p.channels) + size_t(k)]);
  };
  std::vector<uint8_t> out(size_t(p.width) * size_t(p.height));
  if (colours) colours->assign(3 * out.size(), 0);
  std::vector<int32_t> error(size_t(p.width + 2) * size_t(p.height + 1) * 3, 0);  // sixteenths, a border column each side
  auto carried = [&](int32_t x, int32_t y) { return &error[(size_t(y) * size_t(p.width + 2) + size_t(x + 1)) * 3]; };
  for (int32_t y = 0; y < p.height; y++) {
    int32_t dir = y % 2 ? -1 : 1;
    for (int32_t i = 0; i < p.width; i++) {
      int32_t x = dir > 0 ? i : p.width - 1 - i;
      int32_t own[3], v[3], activity = 0, err[3], size = 0, d, plain;
      for (int k = 0; k < 3; k++) {
        own[k] = at(x, y, k);
        int32_t e = carried(x, y)[k];
        v[k] = own[k] + (e >= 0 ? (e + 8) / 16 : -((-e + 7) / 16));  // rounded, halves up
        v[k] = v[k] < 0 ? 0 : v[k] > 255 ? 255 : v[k];
        activity += abs(2 * own[k] - at(x - 1, y, k) - at(x + 1, y, k)) + abs(2 * own[k] - at(x, y - 1, k) - at(x, y + 1, k));
      }
      int32_t j = nearest(v, &d);
      nearest(own, &plain);
      out[size_t(y) * size_t(p.width) + size_t(x)] = uint8_t(j);
      if (colours) memcpy(&(*colours)[(size_t(y) * size_t(p.width) + size_t(x)) * 3], v, sizeof v);
      for (int k = 0; k < 3; k++) err[k] = v[k] - palette.colours[j][k], size += abs(err[k]);
      int32_t limit = 32 + 4 * size;
      int32_t share = d > keep.ratio * plain + keep.margin ? 0 : activity >= limit ? 0 : 16 - activity * 16 / limit;
      for (int k = 0; k < 3; k++) {
        int32_t e = err[k] * share / 16;
        carried(x + dir, y)[k] += weights.ahead * e;
        carried(x - dir, y + 1)[k] += weights.belowBehind * e;
        carried(x, y + 1)[k] += weights.below * e;
        carried(x + dir, y + 1)[k] += weights.belowAhead * e;
      }
    }
  }
  return out;
}

QuantizePalette Palette(std::initializer_list<uint32_t> colours) {
  QuantizePalette palette;
  memset(&palette, 0, sizeof palette);
  for (uint32_t c : colours) {
    uint8_t *q = palette.colours[palette.count++];
    q[0] = uint8_t(c >> 16), q[1] = uint8_t(c >> 8), q[2] = uint8_t(c);
  }
  return palette;
}

Picture Flat(int32_t width, int32_t height, uint32_t colour) {
  Picture p{width, height, 3, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  for (size_t k = 0; k < size_t(width) * size_t(height); k++)
    p.pixels[3 * k] = uint8_t(colour >> 16), p.pixels[3 * k + 1] = uint8_t(colour >> 8), p.pixels[3 * k + 2] = uint8_t(colour);
  return p;
}

Picture Ramp(int32_t width, int32_t height) {
  Picture p{width, height, 3, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      uint8_t *q = &p.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
      q[0] = uint8_t(x * 255 / (width - 1)), q[1] = uint8_t(y * 255 / (height - 1)), q[2] = uint8_t(128);
    }
  return p;
}

std::vector<uint8_t> Mapped(const Picture &p, const QuantizePalette &palette, bool dither) {
  std::vector<uint8_t> indices(size_t(p.width) * size_t(p.height), 0xEE);
  QuantizeSource source{p.pixels.data(), p.width, p.height, p.channels};
  EXPECT_EQ(QuantizeMap(&source, &palette, dither, nullptr, indices.data()), QUANTIZE_OK);
  return indices;
}

// The dithered round's score as quantize.h gives it: the absolute error of
// every sample plus, per channel, that of the error summed over each block
// of 4 x 4 pixels (the blocks at the right and bottom edges as far as the
// image goes).
uint64_t DitheredScore(const Picture &p, const QuantizePalette &palette, const std::vector<uint8_t> &indices) {
  uint64_t score = 0;
  for (int32_t by = 0; by < p.height; by += 4)
    for (int32_t bx = 0; bx < p.width; bx += 4)
      for (int k = 0; k < 3; k++) {
        int64_t block = 0;
        for (int32_t y = by; y < by + 4 && y < p.height; y++)
          for (int32_t x = bx; x < bx + 4 && x < p.width; x++) {
            size_t at = size_t(y) * size_t(p.width) + size_t(x);
            int32_t d = palette.colours[indices[at]][k] - p.pixels[at * size_t(p.channels) + size_t(k)];
            score += uint64_t(abs(d));
            block += d;
          }
        score += uint64_t(block < 0 ? -block : block);
      }
  return score;
}

// The rules Quantize tries for a palette: the looser one only for at most
// 16 entries.
int32_t Candidates(const QuantizePalette &first) { return first.count <= LOOSE_MAX_COLOURS ? 3 : 2; }

// The rule Quantize takes for a picture: the candidate whose pass onto the
// first palette (the plain one) scores lowest, ties to the earlier.
int32_t ChosenRule(const Picture &p, const QuantizePalette &first) {
  int32_t best = STANDARD;
  uint64_t bestScore = DitheredScore(p, first, ModelDiffusion(p, first, FLOYD_STEINBERG, STANDARD));
  for (int32_t rule = 1; rule < Candidates(first); rule++) {
    uint64_t score = DitheredScore(p, first, ModelDiffusion(p, first, FLOYD_STEINBERG, rule));
    if (score < bestScore) best = rule, bestScore = score;
  }
  return best;
}

// The tone refinement as tone_refine.h gives it, worked out from its
// definitions: at each pixel (rows alternating direction) C summed afresh
// over the 5 x 5 taps around it (24 50 64 50 24 per axis: exp(-t^2 / 4)
// times 64) from the entries as they are at that moment; the target
// (closeness x pixel + entry - C / 4096) / (closeness + 1), rounded, each
// channel within 0..255; its nearest entry (ties to the lowest index)
// taken when that lowers E.
const int32_t TONE_TAPS[5] = {24, 50, 64, 50, 24}, TONE_CENTRE = 64 * 64, LOOSE = 2;
// Channel k's error (entry - pixel) at (x, y), and that error filtered by
// the 5 x 5 taps around it, from the indices as they are.
int64_t PixelError(const Picture &p, const QuantizePalette &palette, const std::vector<uint8_t> &indices, int32_t x,
                   int32_t y, int k) {
  size_t at = size_t(y) * size_t(p.width) + size_t(x);
  return int64_t(palette.colours[indices[at]][k]) - p.pixels[at * size_t(p.channels) + size_t(k)];
}
int64_t FilteredError(const Picture &p, const QuantizePalette &palette, const std::vector<uint8_t> &indices,
                      int32_t x, int32_t y, int k) {
  int64_t sum = 0;
  for (int32_t dy = -2; dy <= 2; dy++)
    for (int32_t dx = -2; dx <= 2; dx++)
      if (x + dx >= 0 && x + dx < p.width && y + dy >= 0 && y + dy < p.height)
        sum += TONE_TAPS[dy + 2] * TONE_TAPS[dx + 2] * PixelError(p, palette, indices, x + dx, y + dy, k);
  return sum;
}

std::vector<uint8_t> ModelRefinement(const Picture &p, const QuantizePalette &palette, std::vector<uint8_t> indices,
                                     int32_t closeness) {
  auto pixel = [&](int32_t x, int32_t y, int k) {
    return int64_t(p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(p.channels) + size_t(k)]);
  };
  auto entry = [&](int32_t x, int32_t y) { return palette.colours[indices[size_t(y) * size_t(p.width) + size_t(x)]]; };
  for (int32_t y = 0; y < p.height; y++)
    for (int32_t i = 0; i < p.width; i++) {
      int32_t x = y % 2 ? p.width - 1 - i : i;
      int64_t divisor = int64_t(closeness + 1) * TONE_CENTRE, change = 0, c[3];
      for (int k = 0; k < 3; k++) c[k] = FilteredError(p, palette, indices, x, y, k);
      const uint8_t *from = entry(x, y);
      int64_t target[3];
      for (int k = 0; k < 3; k++) {
        int64_t v = (closeness * pixel(x, y, k) + from[k]) * TONE_CENTRE - c[k] + divisor / 2;
        target[k] = v < 0 ? 0 : std::min<int64_t>(255, v / divisor);
      }
      int32_t to = 0;
      int64_t least = INT64_MAX;
      for (int32_t j = 0; j < palette.count; j++) {
        int64_t d = 0;
        for (int k = 0; k < 3; k++) d += (target[k] - palette.colours[j][k]) * (target[k] - palette.colours[j][k]);
        if (d < least) least = d, to = j;
      }
      for (int k = 0; k < 3; k++) {
        int64_t d = palette.colours[to][k] - from[k], now = from[k] - pixel(x, y, k), then = palette.colours[to][k] - pixel(x, y, k);
        change += 2 * d * c[k] + TONE_CENTRE * d * d + closeness * TONE_CENTRE * (then * then - now * now);
      }
      if (change < 0) indices[size_t(y) * size_t(p.width) + size_t(x)] = uint8_t(to);
    }
  return indices;
}

// The absolute error of every sample: the score's part up close.
uint64_t SampleError(const Picture &p, const QuantizePalette &palette, const std::vector<uint8_t> &indices) {
  uint64_t sum = 0;
  for (size_t i = 0; i < indices.size(); i++)
    for (int k = 0; k < 3; k++) sum += uint64_t(abs(palette.colours[indices[i]][k] - p.pixels[i * size_t(p.channels) + size_t(k)]));
  return sum;
}

// What Quantize gives for a dithered picture onto its final palette by a
// rule: the diffusion's indices, or, for a palette of at most 16 entries,
// a rule other than the looser and a tone part of the score (the blocks')
// of at least a quarter of the part up close, their milder refinement when
// it scores lower, and then their stronger one when that scores lower
// still.  `refined`: 0, 1 (the milder) or 2 (the stronger); -1 not tried.
std::vector<uint8_t> ModelDithered(const Picture &p, const QuantizePalette &palette, int32_t rule,
                                   int *refined = nullptr) {
  std::vector<uint8_t> diffused = ModelDiffusion(p, palette, FLOYD_STEINBERG, rule);
  if (refined) *refined = -1;
  uint64_t close = SampleError(p, palette, diffused), tone = DitheredScore(p, palette, diffused) - close;
  if (palette.count > TONE_REFINE_MAX_COLOURS || rule == LOOSE || 4 * tone < close) return diffused;
  if (refined) *refined = 0;
  std::vector<uint8_t> milder = ModelRefinement(p, palette, diffused, TONE_REFINE_CLOSENESS[0]);
  uint64_t score = DitheredScore(p, palette, milder);
  if (score >= DitheredScore(p, palette, diffused)) return diffused;
  std::vector<uint8_t> stronger = ModelRefinement(p, palette, diffused, TONE_REFINE_CLOSENESS[1]);
  bool further = DitheredScore(p, palette, stronger) < score;
  if (refined) *refined = further ? 2 : 1;
  return further ? stronger : milder;
}

// The palette Quantize dithers an image onto before its dithered round.
QuantizePalette DiffusionPalette(const Picture &p, int32_t colours) {
  QuantizePalette palette;
  QuantizeSource source{p.pixels.data(), p.width, p.height, p.channels};
  EXPECT_EQ(AdaptivePalette(&source, colours, PALETTE_FOR_DIFFUSION, nullptr, &palette), QUANTIZE_OK);
  return palette;
}

// On flat areas and ramps every pixel passes its whole error on, on busy
// pictures some pass a share and some none: in each case the output is the
// rule's, index for index, and the fixture tells the weights apart (the
// 3/16 and 1/16 neighbours swapped, or 7 and 5, give another output).
TEST(Quantize, DiffusionFollowsItsRuleExactly) {
  struct Case {
    const char *what;
    Picture picture;
    QuantizePalette palette;
  } cases[] = {
      {"flat grey between black and white", Flat(11, 6, 0x646464), Palette({0x000000, 0xFFFFFF})},
      {"flat colour among four", Flat(9, 7, 0x5A82B4), Palette({0x204060, 0x6080A0, 0x80A0E0, 0x40C0C0})},
      {"ramp", Ramp(17, 9), Palette({0x000080, 0xFF0080, 0x00FF80, 0xFFFF80, 0x808080, 0x408040})},
      {"photo-like, busy", Photo(23, 13, 3), Palette({0x102030, 0x406080, 0x80A0C0, 0xE0E0E0, 0x804020, 0x30A050, 0xC03070})},
      {"photo-like, four channels", Photo(15, 10, 4), Palette({0x000000, 0x808080, 0xFFFFFF, 0xFF0000, 0x00FF00})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> got = Mapped(c.picture, c.palette, true);
    EXPECT_EQ(got, ModelDiffusion(c.picture, c.palette, FLOYD_STEINBERG));
    EXPECT_NE(got, ModelDiffusion(c.picture, c.palette, Weights{7, 1, 5, 3}));
    EXPECT_NE(got, ModelDiffusion(c.picture, c.palette, Weights{5, 3, 7, 1}));
  }
  // Quantize maps onto its own palette the same way, by the rule it chose.
  Picture photo = Photo(40, 30, 3);
  Result r = Reduce(photo, 16, true);
  ExpectWellFormed(r, 16);
  EXPECT_EQ(r.indices, ModelDithered(photo, r.palette, ChosenRule(photo, DiffusionPalette(photo, 16))));
}

// The refinement's E (tone_refine.h) for a picture's indices: per sample,
// its error times the error filtered by the 5 x 5 taps around it, plus
// closeness x 4096 x its error squared, summed.
int64_t ToneObjective(const Picture &p, const QuantizePalette &palette, const std::vector<uint8_t> &indices,
                      int32_t closeness) {
  int64_t sum = 0;
  for (int32_t y = 0; y < p.height; y++)
    for (int32_t x = 0; x < p.width; x++)
      for (int k = 0; k < 3; k++) {
        int64_t e = PixelError(p, palette, indices, x, y, k);
        sum += e * FilteredError(p, palette, indices, x, y, k) + closeness * TONE_CENTRE * e * e;
      }
  return sum;
}

// One sweep of the refinement is its definition's, pixel for pixel (the
// kept rows of filtered error are exact), on pictures larger and smaller
// than its taps, from plain and diffused indices; it gives the number of
// pixels changed, and lowers E when it changes any.
TEST(Quantize, ToneRefinementFollowsItsDefinitionExactly) {
  QuantizePalette bw = Palette({0x000000, 0xFFFFFF}), six = Palette({0x000080, 0xFF0080, 0x00FF80, 0xFFFF80, 0x808080, 0x408040}),
                  seven = Palette({0x102030, 0x406080, 0x80A0C0, 0xE0E0E0, 0x804020, 0x30A050, 0xC03070});
  struct Case {
    const char *what;
    Picture picture;
    QuantizePalette palette;
    bool diffused;
    int32_t closeness;
  } cases[] = {
      {"flat grey between black and white, from plain", Flat(12, 9, 0x646464), bw, false, 12},
      {"ramp, from diffused", Ramp(17, 9), six, true, 12},
      {"photo-like, from diffused", Photo(23, 13, 3), seven, true, 12},
      {"photo-like, closeness 3, from plain", Photo(23, 13, 3), seven, false, 3},
      {"photo-like, four channels", Photo(15, 10, 4), Palette({0x000000, 0x808080, 0xFFFFFF, 0xFF0000, 0x00FF00}), true, 12},
      {"one pixel", Flat(1, 1, 0x646464), bw, false, 1},
      {"one row", Photo(9, 1, 3), seven, false, 12},
      {"one column", Photo(1, 8, 3), seven, false, 12},
      {"smaller than the taps", Photo(3, 2, 3), six, false, 2},
  };
  uint32_t total = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> start = c.diffused ? ModelDiffusion(c.picture, c.palette, FLOYD_STEINBERG) : Mapped(c.picture, c.palette, false);
    std::vector<uint8_t> got = start, storage(NearestStorageSize(c.palette.count));
    NearestTable table;
    NearestStart(&table, storage.data(), c.palette.colours, c.palette.count);
    uint32_t bytes = 0;
    ASSERT_TRUE(RefineWorkBytes(c.picture.width, &bytes));
    std::vector<int32_t> work(bytes / sizeof(int32_t));
    QuantizeSource source{c.picture.pixels.data(), c.picture.width, c.picture.height, c.picture.channels};
    uint32_t changed = RefineTone(&source, &table, c.closeness, work.data(), got.data());
    EXPECT_EQ(got, ModelRefinement(c.picture, c.palette, start, c.closeness));
    uint32_t differ = 0;
    for (size_t i = 0; i < got.size(); i++) differ += got[i] != start[i];
    EXPECT_EQ(changed, differ);
    if (changed) EXPECT_LT(ToneObjective(c.picture, c.palette, got, c.closeness), ToneObjective(c.picture, c.palette, start, c.closeness));
    total += changed;
  }
  EXPECT_GT(total, 0u);
  uint32_t bytes = 0;
  // 12 rows of 12 bytes a column and 48 bytes: the widest whose work fits
  // the size limit (an image wider keeps its diffusion's indices).
  EXPECT_TRUE(RefineWorkBytes(14913080, &bytes));
  EXPECT_FALSE(RefineWorkBytes(14913081, &bytes));
}

struct DitheredCase {
  const char *what;
  Picture picture;
  int32_t colours;
};
std::vector<DitheredCase> DitheredCases() {
  return {
      {"photo-like, 16", Photo(64, 48, 3), 16}, {"photo-like, 4", Photo(41, 29, 4), 4},
      {"photo-like, 64", Photo(90, 70, 3), 64}, {"ramp, 8", Ramp(40, 24), 8},
      {"ramp, 16", Ramp(37, 53), 16},           {"ramp, 5", Ramp(64, 64), 5},
      {"photo-like, 3", Photo(50, 40, 3), 3},   {"photo-like, 7", Photo(33, 61, 3), 7},
      {"ramp, 17", Ramp(48, 40), 17},           {"photo-like, 17", Photo(64, 48, 3), 17},
      {"textured, 16", Textured(64, 48), 16},   {"textured, 6", Textured(40, 40), 6},
      {"sky, 16", Sky(60, 50, 2), 16},
  };
}

// The palette an image is dithered onto: for at most 16 entries, the plain
// one when its cut (the cut and k-means rounds, dense cells weighted up)
// maps the image without diffusion at a score no worse than the cut with
// every cell weighing by its pixels alone, else the k-medians rounds' end
// from the second cut (another palette on these pictures); above 16, always
// the plain one.  The pictures take both ways.
TEST(Quantize, AFewEntriesPaletteForDiffusionIsTheBetterOfTwoCuts) {
  int plainTaken = 0, otherTaken = 0;
  for (const DitheredCase &c : DitheredCases()) {
    SCOPED_TRACE(c.what);
    QuantizeSource source{c.picture.pixels.data(), c.picture.width, c.picture.height, c.picture.channels};
    QuantizePalette plain, diffusion, dense, byCount;
    ASSERT_EQ(AdaptivePalette(&source, c.colours, PALETTE_PLAIN, nullptr, &plain), QUANTIZE_OK);
    ASSERT_EQ(AdaptivePalette(&source, c.colours, PALETTE_FOR_DIFFUSION, nullptr, &diffusion), QUANTIZE_OK);
    ASSERT_EQ(AdaptivePalette(&source, c.colours, PALETTE_CUT_DENSE, nullptr, &dense), QUANTIZE_OK);
    ASSERT_EQ(AdaptivePalette(&source, c.colours, PALETTE_CUT_BY_COUNT, nullptr, &byCount), QUANTIZE_OK);
    bool same = plain.count == diffusion.count && memcmp(plain.colours, diffusion.colours, 3 * size_t(plain.count)) == 0;
    bool second = c.colours <= 16 && DitheredScore(c.picture, byCount, Mapped(c.picture, byCount, false)) <
                                         DitheredScore(c.picture, dense, Mapped(c.picture, dense, false));
    EXPECT_EQ(same, !second);
    if (c.colours <= 16) (second ? otherTaken : plainTaken)++;
  }
  EXPECT_GT(plainTaken, 0);
  EXPECT_GT(otherTaken, 0);
}

// Quantize dithers an image by the candidate rule whose pass onto the first
// palette scores best (ties to the earlier), and keeps that rule through
// its palette round: the indices are that rule's onto the palette given
// back (or their refinement, where it is tried and scores better), and not
// another's.  The pictures take every rule, and a palette of more than 16
// entries never the looser one.
TEST(Quantize, TheImageTakesTheRuleWhosePassScoresBest) {
  int chosen[3] = {0, 0, 0}, refined[4] = {0, 0, 0, 0};  // not tried, kept, milder, stronger
  for (const DitheredCase &c : DitheredCases()) {
    SCOPED_TRACE(c.what);
    Result dithered = Reduce(c.picture, c.colours, true);
    ExpectWellFormed(dithered, c.colours);
    int32_t rule = ChosenRule(c.picture, DiffusionPalette(c.picture, c.colours));
    chosen[rule]++;
    int toned = 0;
    std::vector<uint8_t> expected = ModelDithered(c.picture, dithered.palette, rule, &toned);
    EXPECT_EQ(dithered.indices, expected);
    if (dithered.palette.count <= LOOSE_MAX_COLOURS) refined[toned + 1]++;
    for (int32_t other = 0; other < 3; other++) {
      std::vector<uint8_t> otherwise = ModelDithered(c.picture, dithered.palette, other);
      if (otherwise != expected) EXPECT_NE(dithered.indices, otherwise) << "rule " << other;
    }
  }
  for (int32_t rule = 0; rule < 3; rule++) EXPECT_GT(chosen[rule], 0) << "rule " << rule;
  // Among the pictures of few entries each outcome comes up: not tried (too
  // little tone lost), kept, milder, stronger.
  for (int i = 0; i < 4; i++) EXPECT_GT(refined[i], 0) << "outcome " << i;
}

// The dithered round's palette: each entry of the first palette moved to
// the per-channel median (the upper of two middle values) of the colours it
// was chosen for in the rule's pass onto it, each taken three quarters of
// the way from the pixel to its colour with the carried error (rounded
// toward the pixel); entries never chosen stay; then sorted without repeats.
std::vector<uint32_t> MovedPalette(const Picture &p, const QuantizePalette &first, int32_t rule) {
  std::vector<int32_t> colours;
  std::vector<uint8_t> indices = ModelDiffusion(p, first, FLOYD_STEINBERG, rule, &colours);
  std::vector<uint32_t> moved;
  for (int32_t j = 0; j < first.count; j++) {
    uint32_t entry = 0;
    for (int k = 0; k < 3; k++) {
      std::vector<int32_t> targets;
      for (size_t i = 0; i < indices.size(); i++) {
        int32_t own = p.pixels[i * size_t(p.channels) + size_t(k)];
        if (indices[i] == j) targets.push_back(own + (colours[3 * i + size_t(k)] - own) * 3 / 4);
      }
      std::sort(targets.begin(), targets.end());
      int32_t value = targets.empty() ? first.colours[j][k] : targets[targets.size() / 2];
      entry = entry << 8 | uint32_t(value);
    }
    moved.push_back(entry);
  }
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  return moved;
}

// Quantize's dithered palette starts as the palette for diffusion
// (AdaptivePalette) and takes one round fitted to the diffusion: the moved
// palette is kept only where the image dithered onto it scores no worse
// than dithered onto the first (both by the image's rule); either way the
// indices are the diffusion's onto the palette given back (or their
// refinement).  The pictures take both ways.
TEST(Quantize, TheDitheredRoundKeepsThePaletteThatScoresBetter) {
  int moved = 0, kept = 0;
  for (const DitheredCase &c : DitheredCases()) {
    SCOPED_TRACE(c.what);
    Result plain{QUANTIZE_OK, DiffusionPalette(c.picture, c.colours), {}}, dithered = Reduce(c.picture, c.colours, true);
    ExpectWellFormed(dithered, c.colours);
    int32_t rule = ChosenRule(c.picture, plain.palette);
    EXPECT_EQ(dithered.indices, ModelDithered(c.picture, dithered.palette, rule));
    bool same = dithered.palette.count == plain.palette.count &&
                memcmp(dithered.palette.colours, plain.palette.colours, 3 * size_t(plain.palette.count)) == 0;
    (same ? kept : moved)++;
    if (!same) {
      std::vector<uint32_t> given;
      for (int32_t j = 0; j < dithered.palette.count; j++) given.push_back(Packed(dithered.palette.colours[j]));
      EXPECT_EQ(given, MovedPalette(c.picture, plain.palette, rule));
      EXPECT_LE(DitheredScore(c.picture, dithered.palette, dithered.indices),
                DitheredScore(c.picture, plain.palette, ModelDiffusion(c.picture, plain.palette, FLOYD_STEINBERG, rule)));
    }
  }
  EXPECT_GT(moved, 0);
  EXPECT_GT(kept, 0);
}

// A flat area is dithered in full (its mean kept); without diffusion every
// pixel takes the nearest entry.
TEST(Quantize, DiffusionSwitch) {
  Picture grey = Flat(16, 16, 0x404040);  // a quarter of the way from black to white
  QuantizePalette bw = Palette({0x000000, 0xFFFFFF});
  std::vector<uint8_t> plain = Mapped(grey, bw, false), dithered = Mapped(grey, bw, true);
  EXPECT_EQ(plain, std::vector<uint8_t>(256, 0));
  int32_t white = 0;
  for (uint8_t i : dithered) white += i;
  EXPECT_NEAR(white, 64, 2);  // 0x40 of 0xFF: a quarter of the pixels
}

TEST(Quantize, DiffusedShareByActivityAndError) {
  struct Case {
    int32_t activity, error, share;
  } cases[] = {
      {0, 0, 16}, {1, 0, 16}, {2, 0, 15}, {16, 0, 8}, {31, 0, 1}, {32, 0, 0}, {500, 0, 0},
      {0, 40, 16}, {20, 2, 8}, {24, 2, 7}, {39, 2, 1}, {40, 2, 0}, {48, 16, 8}, {191, 40, 1}, {192, 40, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QuantizeDiffusedShare(c.activity, c.error), c.share) << c.activity << ", " << c.error;
}

// The rounds over the pixels move each entry to the per-channel median of
// the pixels nearest to it, not their mean: a dark group of 9 pixels (five
// at 0, three at 2, one at 40) and a light one (four at 240, five at 250),
// each channel k of them raised by k.  Once with those colours repeated
// (the rounds count the distinct colours), once with every pixel's blue
// made its own (they count the pixels): blue 10..18 and 200..208.
TEST(Quantize, EntriesAreTheMediansOfTheirPixels) {
  for (bool distinct : {false, true}) {
    SCOPED_TRACE(distinct ? "every colour its own" : "colours repeated");
    Picture p{6, 3, 3, std::vector<uint8_t>()};
    int i = 0;
    for (int v : {0, 0, 0, 0, 0, 2, 2, 2, 40, 240, 240, 240, 240, 250, 250, 250, 250, 250}) {
      for (int k = 0; k < 3; k++) p.pixels.push_back(uint8_t(v + k));  // three distinct channels
      if (distinct) p.pixels.back() = uint8_t(i < 9 ? 10 + i : 191 + i);
      i++;
    }
    Result r = Reduce(p, 2, false);
    ExpectWellFormed(r, 2);
    ASSERT_EQ(r.palette.count, 2);
    EXPECT_EQ(Packed(r.palette.colours[0]), distinct ? 0x00010Eu : 0x000102u);  // the means: 5, 6, 7 (blue 14)
    EXPECT_EQ(Packed(r.palette.colours[1]), distinct ? 0xFAFBCCu : 0xFAFBFCu);  // the means: 246, 247, 248 (blue 204)
  }
}

// A gradient of 300 colours packed into 64 histogram cells: the median cut
// stops at 64 boxes, and the pixel rounds split entries until the palette
// is full, each then within a level or so of its pixels.
TEST(Quantize, AShortCutIsFilledUpToThePaletteSize) {
  Picture p{300, 4, 3, std::vector<uint8_t>()};
  for (int32_t y = 0; y < 4; y++)
    for (int32_t i = 0; i < 300; i++) {
      p.pixels.push_back(uint8_t(i * 255 / 299));
      p.pixels.push_back(uint8_t(90));
      p.pixels.push_back(uint8_t(50 + (i & 1)));
    }
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "plain");
    Result r = Reduce(p, 256, dither);
    ExpectWellFormed(r, 256);
    EXPECT_EQ(r.palette.count, 256);
    EXPECT_LT(MeanError(p, r), 0.25);
  }
}

// A star field: dark noise (each channel below `dark`) with bright pixels
// of any colour scattered over it, about `bright` in 256, from a fixed
// generator.  The k-medians rounds alone leave it with entries crowded in
// the dark noise and few for the spread of the stars.
Picture StarField(int32_t width, int32_t height, uint32_t dark, uint32_t bright) {
  Picture p{width, height, 3, std::vector<uint8_t>()};
  uint32_t noise = 12345;
  auto next = [&] {
    noise = noise * 1664525u + 1013904223u;
    return noise >> 24;
  };
  for (int32_t i = 0; i < width * height; i++) {
    bool star = next() < bright;
    for (int k = 0; k < 3; k++) p.pixels.push_back(uint8_t(star ? next() : next() % dark));
  }
  return p;
}

// The exchanges of entries after the k-medians rounds: on star fields the
// plain error falls below what the rounds alone reach (in brackets).
TEST(Quantize, ExchangesLowerTheErrorTheMediansLeave) {
  struct Case {
    int32_t width, height;
    uint32_t dark, bright;
    int32_t colours;
    double bound;
  } cases[] = {
      {32, 32, 16, 16, 8, 5.1},  // 4.66 (5.62)
      {64, 48, 32, 16, 4, 9.7},  // 9.30 (10.15)
      {32, 32, 8, 4, 4, 2.6},    // 2.49 (2.72)
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.colours << " colours");
    Picture p = StarField(c.width, c.height, c.dark, c.bright);
    Result r = Reduce(p, c.colours, false);
    ExpectWellFormed(r, c.colours);
    EXPECT_EQ(r.palette.count, c.colours);
    EXPECT_LT(MeanError(p, r), c.bound);
  }
}

// Work memory that starts out full of one pattern, so that a result that
// depended on memory never written would change with the pattern.
void *PatternAllocate(void *context, size_t bytes) {
  void *block = malloc(bytes);
  if (block) memset(block, *static_cast<int *>(context), bytes);
  return block;
}
void PatternRelease(void *, void *block) { free(block); }

TEST(Quantize, SameInputSameOutput) {
  Picture p = Photo(120, 80, 3);
  for (int32_t colours : {16, 256})
    for (bool dither : {false, true}) {
      SCOPED_TRACE(testing::Message() << colours << (dither ? " dithered" : " plain"));
      int zeros = 0x00, ones = 0xFF;
      QuantizeAllocator a{PatternAllocate, PatternRelease, &zeros}, b{PatternAllocate, PatternRelease, &ones};
      Result first = Reduce(p, colours, dither, &a), second = Reduce(p, colours, dither, &b);
      ExpectWellFormed(first, colours);
      ASSERT_EQ(first.palette.count, second.palette.count);
      EXPECT_EQ(memcmp(first.palette.colours, second.palette.colours, 3 * size_t(first.palette.count)), 0);
      EXPECT_EQ(first.indices, second.indices);
    }
}

TEST(Quantize, AlphaPlaysNoPart) {
  Picture rgb = Photo(70, 50, 3), rgba = Photo(70, 50, 4);
  for (size_t k = 0; k < size_t(70) * 50; k++) memcpy(&rgba.pixels[k * 4], &rgb.pixels[k * 3], 3);
  Result a = Reduce(rgb, 16, true), b = Reduce(rgba, 16, true);
  ExpectWellFormed(a, 16);
  ASSERT_EQ(a.palette.count, b.palette.count);
  EXPECT_EQ(memcmp(a.palette.colours, b.palette.colours, 3 * size_t(a.palette.count)), 0);
  EXPECT_EQ(a.indices, b.indices);
}

// Across a grey ramp reduced to two or four colours, plain mapping makes
// bands; diffusion keeps each column's mean near the ramp's value there
// (between the darkest and the lightest entry, where it can).  Near an
// entry the palette fits and a flip to the far one would be much worse than
// the pixel's own entry, so the entry stands there: with two entries 127
// apart, the columns beside each keep its value, and the mean drifts more.
TEST(Quantize, DiffusionKeepsLocalMeans) {
  Picture p{256, 128, 3, std::vector<uint8_t>(size_t(256) * 128 * 3)};
  for (int32_t y = 0; y < 128; y++)
    for (int32_t x = 0; x < 256; x++) memset(&p.pixels[(size_t(y) * 256 + size_t(x)) * 3], x, 3);
  for (int32_t colours : {2, 4}) {
    SCOPED_TRACE(colours);
    Result plain = Reduce(p, colours, false), diffused = Reduce(p, colours, true);
    ExpectWellFormed(diffused, colours);
    ASSERT_EQ(plain.palette.count, diffused.palette.count);
    EXPECT_EQ(memcmp(plain.palette.colours, diffused.palette.colours, 3 * size_t(plain.palette.count)), 0);
    EXPECT_NE(plain.indices, diffused.indices);
    int32_t darkest = plain.palette.colours[0][0], lightest = plain.palette.colours[plain.palette.count - 1][0];
    double plainDrift = 0, diffusedDrift = 0;
    for (int32_t x = darkest; x <= lightest; x++) {
      double a = 0, b = 0;
      for (int32_t y = 0; y < 128; y++) {
        a += plain.palette.colours[plain.indices[size_t(y) * 256 + size_t(x)]][0];
        b += diffused.palette.colours[diffused.indices[size_t(y) * 256 + size_t(x)]][0];
      }
      plainDrift += fabs(a / 128 - x);
      diffusedDrift += fabs(b / 128 - x);
    }
    EXPECT_LT(diffusedDrift / (lightest - darkest + 1), colours == 2 ? 8.0 : 4.0);
    EXPECT_GT(plainDrift, 4 * diffusedDrift);
    // Diffusion trades pixel error for local means: never better per pixel here.
    EXPECT_GE(MeanError(p, diffused), MeanError(p, plain));
  }
}

TEST(Quantize, OneRowAndOneColumnOfManyColours) {
  for (bool dither : {false, true})
    for (Picture p : {Photo(1, 1000, 3), Photo(1000, 1, 4), Photo(2, 500, 3)}) {
      SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << (dither ? " dithered" : " plain"));
      Result r = Reduce(p, 4, dither);
      ExpectWellFormed(r, 4);
      EXPECT_FALSE(r.palette.exact);
      EXPECT_LT(MeanError(p, r), 40.0);
    }
}

TEST(Quantize, BadArgumentsAndOversizedImages) {
  static const uint8_t pixel[4] = {1, 2, 3, 4};
  uint8_t index[4];
  struct Case {
    const uint8_t *pixels;
    int32_t width, height, channels, colours;
    QuantizeStatus status;
  } cases[] = {
      {nullptr, 1, 1, 3, 16, QUANTIZE_BAD_ARGUMENT}, {pixel, 0, 1, 3, 16, QUANTIZE_BAD_ARGUMENT},
      {pixel, 1, -1, 3, 16, QUANTIZE_BAD_ARGUMENT},  {pixel, 1, 1, 1, 16, QUANTIZE_BAD_ARGUMENT},
      {pixel, 1, 1, 5, 16, QUANTIZE_BAD_ARGUMENT},   {pixel, 1, 1, 3, 1, QUANTIZE_BAD_ARGUMENT},
      {pixel, 1, 1, 3, 257, QUANTIZE_BAD_ARGUMENT},  {pixel, 40000, 40000, 3, 16, QUANTIZE_TOO_LARGE},
      {pixel, 0x7FFFFFFF, 1, 4, 16, QUANTIZE_TOO_LARGE},  {pixel, 100000000, 1, 3, 16, QUANTIZE_TOO_LARGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << " to " << c.colours);
    QuantizeSource source{c.pixels, c.width, c.height, c.channels};
    QuantizePalette palette;
    memset(&palette, 0x5A, sizeof palette);
    EXPECT_EQ(Quantize(&source, c.colours, true, nullptr, index, &palette), c.status);
    EXPECT_EQ(palette.count, 0);
  }
  QuantizeSource one{pixel, 1, 1, 3};
  QuantizePalette palette;
  EXPECT_EQ(Quantize(&one, 16, false, nullptr, nullptr, &palette), QUANTIZE_BAD_ARGUMENT);
  EXPECT_EQ(Quantize(nullptr, 16, false, nullptr, index, &palette), QUANTIZE_BAD_ARGUMENT);
}

// Fails the n-th allocation (counting from 1) and keeps the count of blocks
// not yet returned.
struct FailingMemory {
  int32_t failAt, calls, live;
};
void *FailingAllocate(void *context, size_t bytes) {
  FailingMemory *m = static_cast<FailingMemory *>(context);
  if (++m->calls == m->failAt) return nullptr;
  void *block = malloc(bytes);
  m->live += block != nullptr;
  return block;
}
void FailingRelease(void *context, void *block) {
  static_cast<FailingMemory *>(context)->live--;
  free(block);
}

TEST(Quantize, EveryFailedAllocationIsReportedAndEverythingReturned) {
  Picture p = Photo(50, 40, 4);
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "plain");
    int32_t failAt = 1;
    for (;; failAt++) {
      FailingMemory m{failAt, 0, 0};
      QuantizeAllocator a{FailingAllocate, FailingRelease, &m};
      Result r = Reduce(p, 16, dither, &a);
      EXPECT_EQ(m.live, 0) << "allocation " << failAt << " failing";
      if (m.calls < failAt) {  // no allocation failed: done
        ExpectWellFormed(r, 16);
        break;
      }
      EXPECT_EQ(r.status, QUANTIZE_NO_MEMORY) << "allocation " << failAt << " failing";
      EXPECT_EQ(r.palette.count, 0);
    }
    // The palette's three blocks, then the mapping's table; dithered, also
    // the second cut's block sums, the error rows, the block sums, the two
    // tallies' counts and the refinement's work and copy of the indices.
    EXPECT_GE(failAt, dither ? 12 : 5);
  }
}

// The converter's use: a colour image becomes an indexed one with the
// palette and indices Quantize gives; grey and indexed images stay.
TEST(Quantize, ConverterImagesBecomeIndexed) {
  Picture p = Photo(60, 30, 4);
  Image image;
  ASSERT_TRUE(ImageAllocate(&image, 60, 30, 4));
  memcpy(image.pixels, p.pixels.data(), p.pixels.size());
  Result expected = Reduce(p, 16, true);
  ASSERT_TRUE(ImageReduceColours(&image, 16, true));
  EXPECT_EQ(image.channels, 1);
  ASSERT_EQ(image.paletteCount, expected.palette.count);
  EXPECT_EQ(memcmp(image.palette, expected.palette.colours, 3 * size_t(image.paletteCount)), 0);
  EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 60 * 30), expected.indices);
  uint8_t *indices = image.pixels;
  ASSERT_TRUE(ImageReduceColours(&image, 4, true));  // already indexed
  EXPECT_EQ(image.pixels, indices);
  EXPECT_EQ(image.paletteCount, expected.palette.count);
  ImageFree(&image);

  Image grey;
  ASSERT_TRUE(ImageAllocate(&grey, 300, 2, 1));
  for (int32_t i = 0; i < 600; i++) grey.pixels[i] = uint8_t(i);
  uint8_t *levels = grey.pixels;
  ASSERT_TRUE(ImageReduceColours(&grey, 16, true));
  EXPECT_EQ(grey.pixels, levels);
  EXPECT_EQ(grey.channels, 1);
  EXPECT_EQ(grey.paletteCount, 0);
  ImageFree(&grey);
}

}  // namespace
