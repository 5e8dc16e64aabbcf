/*
 * Packs image rows at the depth set in Conversion, through a palette for depths up to 8 and as
 * direct colour above that. ConversionPrepare must run first: it fills the palette and sets the
 * flags that Index later reads, so the two have to agree on which entry each number names.
 * ConversionRow then takes a row's pixels one by one and places each index or colour in the
 * output. The Conversion holds only a pointer to the image, which must stay in place and unchanged
 * until the last row.
 */
#include "tools/rasconv/colour/convert.h"

#include <stdlib.h>
#include <string.h>

namespace {

inline const uint8_t *Pixel(const Image *image, int32_t x, int32_t y) {
  return image->pixels + (static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)) *
                             static_cast<size_t>(image->channels);
}

inline uint32_t Rgb(const Image *image, const uint8_t *p) {
  return image->channels == 1 ? 0x10101u * p[0] : (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

// Collects the distinct colours when there are at most `limit`, sorted.
// Returns the count, limit + 1 when there are more, -1 without memory.
int32_t DistinctColours(const Image *image, int32_t limit, uint32_t *out) {
  // 2^19 words of 32 bits cover all 2^24 colours, 2 MiB in all.
  uint32_t *seen = static_cast<uint32_t *>(calloc(1u << 19, sizeof(uint32_t)));  // one bit per colour
  if (!seen) return -1;
  int32_t count = 0;
  for (int32_t y = 0; y < image->height && count <= limit; y++)
    for (int32_t x = 0; x < image->width; x++) {
      uint32_t c = Rgb(image, Pixel(image, x, y));
      if (seen[c >> 5] & (1u << (c & 31))) continue;
      seen[c >> 5] |= 1u << (c & 31);
      // Leaves only this row; the outer loop's test on count then ends the scan, with count at
      // limit + 1.
      if (++count > limit) break;
    }
  if (count <= limit) {
    int32_t n = 0;
    // Words ascending and lowest bit first give ascending colours, the order the binary search in
    // Index needs. Colour 33 sits in word 1, bit 1, and comes back as 1 << 5 | 1.
    for (uint32_t w = 0; w < (1u << 19); w++)
      for (uint32_t bits = seen[w]; bits; bits &= bits - 1) out[n++] = w << 5 | static_cast<uint32_t>(__builtin_ctz(bits));
  }
  free(seen);
  return count;
}

// Levels of the fixed cube per component: 3-3-2 bits for 8, 1-2-1 for 4.
void CubeLevels(int32_t depth, int32_t levels[3]) {
  levels[0] = depth == 8 ? 8 : 2;
  levels[1] = depth == 8 ? 8 : 4;
  levels[2] = depth == 8 ? 4 : 2;
}

uint32_t Index(const Conversion *c, const uint8_t *p) {
  const Image *image = c->image;
  // An index too large for the depth becomes 0, as its extra bits would spill into the
  // neighbouring pixel.
  if (c->indexed) return p[0] < (1u << c->depth) ? p[0] : 0;
  uint8_t r = p[0], g = image->channels == 1 ? p[0] : p[1], b = image->channels == 1 ? p[0] : p[2];
  if (c->depth == 1) return Luma(r, g, b) >= 128 ? 0 : 1;
  if (c->exact) {
    uint32_t key = (uint32_t)r << 16 | (uint32_t)g << 8 | b;
    // No check for a match at the end: exact means every pixel's colour is in the palette.
    int32_t lo = 0, hi = c->colorCount - 1;
    while (lo < hi) {
      int32_t mid = (lo + hi) / 2;
      uint32_t m = (uint32_t)c->palette[mid][0] << 16 | (uint32_t)c->palette[mid][1] << 8 | c->palette[mid][2];
      if (m < key) lo = mid + 1; else hi = mid;
    }
    return static_cast<uint32_t>(lo);
  }
  if (c->grey) {
    uint8_t v = Luma(r, g, b);
    // Rounds to the nearest multiple of 17: 8 gives 0, 9 gives 1, 255 gives 15.
    return c->depth == 8 ? v : (v + 8u) / 17u;
  }
  int32_t levels[3];
  CubeLevels(c->depth, levels);
  uint32_t steps[3] = {static_cast<uint32_t>(levels[0] - 1), static_cast<uint32_t>(levels[1] - 1),
                       static_cast<uint32_t>(levels[2] - 1)};
  // Adding 127 rounds to the nearest step: with 8 levels, 100 gives (700 + 127) / 255 = 3, whose
  // palette value is 109.
  uint32_t ri = (r * steps[0] + 127u) / 255u;
  uint32_t gi = (g * steps[1] + 127u) / 255u;
  uint32_t bi = (b * steps[2] + 127u) / 255u;
  return (ri * (steps[1] + 1) + gi) * (steps[2] + 1) + bi;
}

}  // namespace

bool ConversionPrepare(Conversion *c, const Image *image, int32_t depth) {
  memset(c, 0, sizeof *c);
  c->image = image;
  c->depth = depth;
  if (depth > 8) return true;
  int32_t entries = ImageIndexEntries(image);
  if (entries > 0 && entries <= (1 << depth)) {
    c->indexed = true;
    c->colorCount = entries;
    // Entries past paletteCount, up to colorCount, stay black from the memset.
    memcpy(c->palette, image->palette, sizeof c->palette[0] * static_cast<size_t>(image->paletteCount));
    return true;
  }
  if (depth == 1) {
    c->colorCount = 2;
    memset(c->palette[0], 255, 3);
    return true;
  }
  int32_t limit = 1 << depth;
  uint32_t colours[256];
  int32_t n = DistinctColours(image, limit, colours);
  if (n < 0) return false;
  // Above the limit no colours were listed, so only the channel count can tell grey.
  c->grey = image->channels == 1;
  if (n <= limit) {
    c->grey = true;
    // Multiples of 0x10101 are exactly the colours with three equal bytes.
    for (int32_t i = 0; i < n; i++) c->grey = c->grey && colours[i] % 0x10101u == 0;
  }
  if (c->grey && depth == 8) {  // the identity ramp: index = grey level
    c->colorCount = 256;
    for (int32_t i = 0; i < 256; i++) memset(c->palette[i], i, 3);
  } else if (n <= limit) {
    c->exact = true;
    c->colorCount = n;
    for (int32_t i = 0; i < n; i++) {
      c->palette[i][0] = static_cast<uint8_t>(colours[i] >> 16);
      c->palette[i][1] = static_cast<uint8_t>(colours[i] >> 8);
      c->palette[i][2] = static_cast<uint8_t>(colours[i]);
    }
  } else if (c->grey) {  // 4 bits: sixteen even steps
    c->colorCount = 16;
    for (int32_t i = 0; i < 16; i++) memset(c->palette[i], i * 17, 3);
  } else {
    int32_t levels[3];
    CubeLevels(depth, levels);
    c->colorCount = levels[0] * levels[1] * levels[2];
    for (int32_t i = 0; i < c->colorCount; i++) {
      // Undoes the numbering in Index, blue fastest and red slowest: at 8 bits, 255 splits into
      // blue 3, green 7, red 7.
      int32_t bi = i % levels[2], gi = i / levels[2] % levels[1], ri = i / levels[2] / levels[1];
      c->palette[i][0] = static_cast<uint8_t>(ri * 255 / (levels[0] - 1));
      c->palette[i][1] = static_cast<uint8_t>(gi * 255 / (levels[1] - 1));
      c->palette[i][2] = static_cast<uint8_t>(bi * 255 / (levels[2] - 1));
    }
  }
  return true;
}

void ConversionRow(const Conversion *c, int32_t y, uint8_t *out) {
  const Image *image = c->image;
  for (int32_t x = 0; x < image->width; x++) {
    const uint8_t *p = Pixel(image, x, y);
    switch (c->depth) {
      // The leftmost pixel takes the highest bit; OR keeps the pixels already packed, hence the
      // zeroed row.
      case 1: out[x >> 3] |= static_cast<uint8_t>(Index(c, p) << (7 - (x & 7))); break;
      case 4: out[x >> 1] |= static_cast<uint8_t>(Index(c, p) << ((x & 1) ? 0 : 4)); break;
      case 8: out[x] = static_cast<uint8_t>(Index(c, p)); break;
      default: {  // blue, green, red; 32 bits with alpha (or opaque) first
        uint8_t *q = out + (c->depth == 32 ? 4 * x : 3 * x);
        if (c->depth == 32) *q++ = image->channels == 4 ? p[3] : 255;
        bool colour = image->channels >= 3;
        q[0] = colour ? p[2] : p[0];
        q[1] = colour ? p[1] : p[0];
        q[2] = p[0];
      }
    }
  }
}
