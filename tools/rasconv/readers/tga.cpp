/*
 * Turns a TGA file held in memory into an Image: the header is parsed into a Layout, the output
 * form is chosen from it, and pixels are then placed one at a time. The order matters, because
 * ParseLayout proves that the map and the data offset lie inside the file, and the later steps
 * subtract offsets and read map entries on that ground. Raw and RLE data both go through Emit,
 * which keeps the output position in Out and applies orientation and colour. Failures are recorded
 * in the ReadResult, and freeing the image is left to the caller.
 */
#include "tools/rasconv/readers/tga.h"

#include <string.h>

#include "sunraster/checked.h"
#include "tools/rasconv/readers/reader_bytes.h"

namespace {

const uint32_t HEADER = 18;

enum Kind { MAPPED, TRUE_COLOUR, GREY };

// mapAt and dataAt are offsets from the start of the file. channels stays zero until ChooseOutput
// sets it, and Decode takes it again from the image once the pixels are known.
struct Layout {
  Kind kind;
  bool rle;
  uint32_t mapFirst, mapLength, mapBits, mapAt;
  uint32_t width, height, depth, alphaBits, dataAt;
  bool topDown, rightToLeft;
  bool keepPalette;  // mapped: indices stay, the map becomes the palette
  int32_t channels;
};

// Rounds up, so that a 15-bit value takes 2 bytes.
uint32_t BytesOf(uint32_t bits) { return (bits + 7) / 8; }

// One map entry or true-colour pixel of 15, 16, 24 or 32 bits: red, green,
// blue, alpha (255 where the bits hold none).
void Colour(const uint8_t *p, uint32_t bits, uint32_t alphaBits, uint8_t out[4]) {
  if (bits <= 16) {
    // Five bits per colour with blue lowest: 0x7C00 gives 255, 0, 0, since ScaleToByte maps 31 to
    // 255.
    uint32_t v = Le16(p);
    out[0] = ScaleToByte(v >> 10 & 31, 5);
    out[1] = ScaleToByte(v >> 5 & 31, 5);
    out[2] = ScaleToByte(v & 31, 5);
    out[3] = bits == 16 && alphaBits ? (v >> 15 ? 255 : 0) : 255;
    return;
  }
  out[0] = p[2];
  out[1] = p[1];
  out[2] = p[0];
  out[3] = bits == 32 && alphaBits ? p[3] : 255;
}

bool DepthFits(const Layout *l) {
  uint32_t d = l->depth, m = l->mapBits;
  switch (l->kind) {
    case MAPPED: return (d == 8 || d == 16) && (m == 15 || m == 16 || m == 24 || m == 32) && l->mapLength;
    case TRUE_COLOUR: return d == 15 || d == 16 || d == 24 || d == 32;
    default: return d == 8 || d == 16;
  }
}

bool ParseLayout(const uint8_t *d, uint32_t size, Layout *l, ReadResult *r) {
  memset(l, 0, sizeof *l);
  uint32_t type = d[2], mapType = d[1];
  // Must come before the kind is chosen: 32 % 8 is 0 and 33 % 8 is 1, which would pass for grey
  // and mapped.
  if (type == 32 || type == 33) return ReadFail(r, READ_UNSUPPORTED, "unsupported compression: Huffman (type %u)", type);
  l->rle = type >= 9;
  // An RLE type is the plain type plus 8, so the remainder serves both: 2 and 10 are true colour,
  // 3 and 11 grey.
  l->kind = type % 8 == 1 ? MAPPED : type % 8 == 2 ? TRUE_COLOUR : GREY;
  l->mapFirst = Le16(d + 3);
  l->mapLength = mapType ? Le16(d + 5) : 0;
  l->mapBits = d[7];
  l->width = Le16(d + 12);
  l->height = Le16(d + 14);
  l->depth = d[16];
  // Only whether this count is zero matters to the code, not its size.
  l->alphaBits = d[17] & 15;
  l->rightToLeft = d[17] & 0x10;
  l->topDown = d[17] & 0x20;
  if (d[17] & 0xC0) return ReadFail(r, READ_UNSUPPORTED, "unsupported interleaving of rows");
  if (l->kind == MAPPED && !mapType) return ReadFail(r, READ_CORRUPT, "corrupt: colour-mapped image without a map");
  if (!DepthFits(l))
    return ReadFail(r, READ_UNSUPPORTED, "unsupported depth: %u bits per pixel (map entries of %u bits)", l->depth,
                    l->mapBits);
  l->mapAt = HEADER + d[0];  // after the image identification field
  // A map is skipped even when the kind makes no use of it. With a 10-byte identification field
  // and 256 entries of 24 bits, the data starts at 18 + 10 + 768 = 796.
  l->dataAt = l->mapAt + l->mapLength * BytesOf(l->mapBits);
  // Keeps size - dataAt from wrapping below zero in ReadTga and Decode.
  if (size < l->dataAt) return ReadFail(r, READ_TRUNCATED, "truncated: file ends in the colour map");
  return true;
}

// The map's alpha counts when the descriptor declares attribute bits and
// the entries carry some that are neither all opaque nor all zero.
bool MapHasAlpha(const uint8_t *d, const Layout *l) {
  if (!l->alphaBits || (l->mapBits != 16 && l->mapBits != 32)) return false;
  bool opaque = true, zero = true;
  for (uint32_t i = 0; i < l->mapLength; i++) {
    uint8_t c[4];
    Colour(d + l->mapAt + i * BytesOf(l->mapBits), l->mapBits, l->alphaBits, c);
    opaque = opaque && c[3] == 255;
    zero = zero && c[3] == 0;
  }
  return !opaque && !zero;
}

void ChooseOutput(const uint8_t *d, Layout *l, Image *image) {
  if (l->kind == GREY) {
    l->channels = l->depth == 16 ? 4 : 1;
  } else if (l->kind == TRUE_COLOUR) {
    l->channels = l->alphaBits && (l->depth == 16 || l->depth == 32) ? 4 : 3;
  } else {
    bool alpha = MapHasAlpha(d, l);
    // Pixel values index the palette directly, so the first index counts towards the limit: 16
    // entries from 240 fit, 17 do not.
    l->keepPalette = l->depth == 8 && l->mapFirst + l->mapLength <= 256 && !alpha;
    l->channels = l->keepPalette ? 1 : alpha ? 4 : 3;
  }
  if (!l->keepPalette) return;
  image->paletteCount = static_cast<int32_t>(l->mapFirst + l->mapLength);
  memset(image->palette, 0, sizeof image->palette);
  for (uint32_t i = 0; i < l->mapLength; i++) {
    uint8_t c[4];
    Colour(d + l->mapAt + i * BytesOf(l->mapBits), l->mapBits, 0, c);
    memcpy(image->palette[l->mapFirst + i], c, 3);
  }
}

// Writes the pixels in file order, driven by the output position.
// Indices past the map's last entry are counted: damage (read_result.h).
struct Out {
  const uint8_t *file;
  const Layout *l;
  Image *image;
  uint32_t x, fileRow, pixels;
  uint8_t *row;
  uint32_t beyond, highest;
};

// A map index that the map lacks: counted, shown black.
void Beyond(Out *o, uint32_t index) {
  o->beyond++;
  if (index > o->highest) o->highest = index;
}

// Has no bounds check of its own: callers must stop at width x height pixels, or fileRow leaves
// the image.
void Emit(Out *o, const uint8_t *p) {
  const Layout *l = o->l;
  int32_t channels = l->channels;
  // The row pointer is renewed only at the start of a row, so pixels must arrive strictly in file
  // order.
  if (o->x == 0) {
    uint32_t y = l->topDown ? o->fileRow : l->height - 1 - o->fileRow;
    o->row = o->image->pixels + static_cast<size_t>(y) * l->width * static_cast<uint32_t>(channels);
  }
  uint8_t *q = o->row + static_cast<size_t>(l->rightToLeft ? l->width - 1 - o->x : o->x) * static_cast<uint32_t>(channels);
  uint8_t c[4] = {0, 0, 0, 255};
  if (l->kind == GREY) {
    memset(c, p[0], 3);
    if (l->depth == 16) c[3] = p[1];
  } else if (l->kind == TRUE_COLOUR) {
    Colour(p, l->depth, l->alphaBits, c);
  } else {  // indices below the map's first entry are black, those past its last damage
    // The subtraction wraps for an index below mapFirst: 3 - 16 becomes a huge unsigned number,
    // fails the entry < mapLength test and leaves c black.
    uint32_t index = l->depth == 8 ? p[0] : Le16(p), entry = index - l->mapFirst;
    if (index >= l->mapFirst + l->mapLength) Beyond(o, index);
    if (l->keepPalette)
      c[0] = p[0];
    else if (entry < l->mapLength)
      Colour(o->file + l->mapAt + entry * BytesOf(l->mapBits), l->mapBits, l->alphaBits, c);
  }
  memcpy(q, c, static_cast<size_t>(channels));
  o->pixels++;
  if (++o->x == l->width) {
    o->x = 0;
    o->fileRow++;
  }
}

// RLE packets, each at most 128 pixels, may run across rows; a packet
// that passes the end of the image is cut there.
void DecodeRle(const uint8_t *p, const uint8_t *end, Out *o, uint32_t total) {
  uint32_t bpp = BytesOf(o->l->depth);
  while (o->pixels < total && p < end) {
    // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x02 is followed
    // by 3 separate pixels.
    uint32_t head = *p++, n = (head & 0x7F) + 1;
    if (head & 0x80) {
      if (static_cast<uint32_t>(end - p) < bpp) return;
      for (uint32_t k = 0; k < n && o->pixels < total; k++) Emit(o, p);
      p += bpp;
      continue;
    }
    // p advances after each pixel, so the bytes left are tested again every time and a cut packet
    // still yields its whole pixels.
    for (uint32_t k = 0; k < n && o->pixels < total; k++, p += bpp) {
      if (static_cast<uint32_t>(end - p) < bpp) return;
      Emit(o, p);
    }
  }
}

bool Decode(const uint8_t *d, uint32_t size, Layout *l, const ReadOptions *options, Image *image,
            ReadResult *r) {
  uint32_t bpp = BytesOf(l->depth), rowBytes = l->width * bpp, total = l->width * l->height;  // 16 bits each: no overflow
  uint32_t available = size - l->dataAt, missing = 0;
  if (!l->rle) {
    // Only whole rows count. With 30-byte rows, 610 bytes hold 20 rows; the last 10 bytes are
    // ignored.
    uint32_t present = available / rowBytes < l->height ? available / rowBytes : l->height;
    missing = l->height - present;
    total = present * l->width;
    if (missing && !options->keepDamaged) return ReadDamage(r, options, image, READ_TRUNCATED, nullptr, missing, l->height);
  }
  int32_t entries = image->paletteCount;
  if (!ReadAllocate(r, image, l->width, l->height, l->channels)) return false;
  // Carries the count set by ChooseOutput across the allocation, whatever that does to the field.
  image->paletteCount = entries;
  Out o = {d, l, image, 0, 0, 0, nullptr, 0, 0};
  if (l->rle) {
    DecodeRle(d + l->dataAt, d + size, &o, total);
    // The division drops a row that was begun but not finished, so it counts as missing.
    missing = l->height - o.pixels / l->width;
  } else {
    for (uint32_t i = 0; i < total; i++) Emit(&o, d + l->dataAt + static_cast<size_t>(i) * bpp);
  }
  // Mapped images are left out because MapHasAlpha has already settled their alpha from the map.
  if (l->kind != MAPPED) ReadDropEmptyAlpha(image);
  l->channels = image->channels;
  // Missing rows take precedence: indices beyond the map are reported only when no row is missing.
  if (missing) return ReadDamage(r, options, image, READ_TRUNCATED, l->rle ? "RLE data ends" : nullptr, missing, l->height);
  return !o.beyond || ReadIndexDamage(r, options, image, o.beyond, l->mapFirst + l->mapLength, o.highest);
}

}  // namespace

bool IsTga(const uint8_t *data, uint32_t size) {
  // The size test comes first, since the header bytes are read here and again in ParseLayout
  // without another check.
  if (size < HEADER || data[1] > 1) return false;
  uint32_t type = data[2], depth = data[16];
  // Huffman types 32 and 33 are recognised so that ParseLayout can name them as unsupported.
  bool known = (type >= 1 && type <= 3) || (type >= 9 && type <= 11) || type == 32 || type == 33;
  return known && (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

ReadResult ReadTga(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  ReadResult r = ReadStart(image, IsTga(data, size), "TGA");
  if (r.kind != READ_OK) return r;
  Layout l;
  if (!ParseLayout(data, size, &l, &r) ||
      !ReadCheckSize(&r, options, l.width, l.height, size - l.dataAt, READ_RATIO_RLE))
    return r;
  ChooseOutput(data, &l, image);
  if (!Decode(data, size, &l, options, image, &r)) return r;
  // Reached for padded images too. It uses the channels left after decoding, so 32-bit input whose
  // empty alpha was dropped gives 24.
  image->sourceDepth = l.keepPalette ? ReadIndexDepth(image->paletteCount) : l.channels == 4 ? 32 : l.channels == 3 ? 24 : 8;
  return r;
}
