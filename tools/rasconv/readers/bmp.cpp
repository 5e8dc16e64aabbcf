#include "tools/rasconv/readers/bmp.h"

#include <stdio.h>
#include <string.h>

#include "sunraster/checked.h"
#include "tools/rasconv/readers/reader_bytes.h"

namespace {

enum {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_ALPHABITFIELDS = 6,
};

const uint32_t FILE_HEADER = 14;

struct Layout {
  uint32_t headerSize;
  uint32_t width, height;
  bool topDown;
  uint32_t bits, compression, colorsUsed;
  uint32_t masks[4];  // red, green, blue, alpha
  uint32_t tableAt, entrySize, dataAt;
};

const char *CompressionName(uint32_t c, bool os2) {
  if (os2 && c == 3) return "Huffman 1D";
  if (os2 && c == 4) return "RLE24";
  static const char *const names[] = {"BI_RGB", "BI_RLE8", "BI_RLE4", "BI_BITFIELDS", "BI_JPEG", "BI_PNG",
                                      "BI_ALPHABITFIELDS", nullptr, nullptr, nullptr, nullptr, "BI_CMYK",
                                      "BI_CMYKRLE8", "BI_CMYKRLE4"};
  return c < sizeof names / sizeof names[0] ? names[c] : nullptr;
}

bool Unsupported(ReadResult *r, uint32_t compression, bool os2) {
  const char *name = CompressionName(compression, os2);
  if (name) return ReadFail(r, READ_UNSUPPORTED, "unsupported compression: %s", name);
  return ReadFail(r, READ_UNSUPPORTED, "unsupported compression: %u", compression);
}

// Width, height and depth of either header family.
bool Dimensions(const uint8_t *d, Layout *l, ReadResult *r) {
  const uint8_t *h = d + FILE_HEADER;
  if (l->headerSize == 12) {  // OS/2 core header: 16-bit fields, always bottom-up
    l->width = Le16(h + 4);
    l->height = Le16(h + 6);
    l->bits = Le16(h + 10);
    l->entrySize = 3;
    return true;
  }
  int32_t width = static_cast<int32_t>(Le32(h + 4)), height = static_cast<int32_t>(Le32(h + 8));
  if (width < 0 || height == INT32_MIN) return ReadFail(r, READ_CORRUPT, "corrupt: width %d, height %d", width, height);
  l->width = static_cast<uint32_t>(width);
  l->topDown = height < 0;
  l->height = static_cast<uint32_t>(height < 0 ? -height : height);
  l->bits = Le16(h + 14);
  l->compression = l->headerSize >= 20 ? Le32(h + 16) : static_cast<uint32_t>(BI_RGB);
  l->colorsUsed = l->headerSize >= 36 ? Le32(h + 32) : 0;
  l->entrySize = 4;
  return true;
}

bool DepthFits(const Layout *l, ReadResult *r) {
  uint32_t b = l->bits, c = l->compression;
  bool os2 = l->headerSize == 16 || l->headerSize == 64;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
    return ReadFail(r, READ_UNSUPPORTED, "unsupported depth: %u bits per pixel", b);
  bool fits = c == BI_RGB || (c == BI_RLE8 && b == 8) || (c == BI_RLE4 && b == 4) ||
              ((c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (b == 16 || b == 32) && !os2);
  if (fits) return true;
  if (os2 || (c > BI_RLE4 && c != BI_BITFIELDS && c != BI_ALPHABITFIELDS)) return Unsupported(r, c, os2);
  return ReadFail(r, READ_CORRUPT, "corrupt: %s with %u bits per pixel", CompressionName(c, false), b);
}

bool Contiguous(uint32_t m) {
  if (!m) return true;
  uint32_t low = m >> __builtin_ctz(m);
  return (low & (low + 1)) == 0;
}

// The bit fields: the defaults of BI_RGB, or the file's masks (inside a V2
// or later header, after a BITMAPINFOHEADER otherwise).
bool Masks(const uint8_t *d, uint32_t size, Layout *l, ReadResult *r) {
  memset(l->masks, 0, sizeof l->masks);
  if (l->compression != BI_BITFIELDS && l->compression != BI_ALPHABITFIELDS) {
    static const uint32_t m16[3] = {0x7C00, 0x03E0, 0x001F}, m32[3] = {0xFF0000, 0xFF00, 0xFF};
    memcpy(l->masks, l->bits == 16 ? m16 : m32, sizeof m16);
    return true;
  }
  uint32_t count = l->compression == BI_ALPHABITFIELDS ? 4 : 3, at = FILE_HEADER + 40;
  if (l->headerSize >= 56) count = 4;
  if (l->headerSize == 40) l->tableAt += 4 * count;  // the masks come before the colour table
  if (size < at + 4 * count) return ReadFail(r, READ_TRUNCATED, "truncated: file ends in the bit fields");
  uint32_t all = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t m = Le32(d + at + 4 * i);
    if (l->bits == 16) m &= 0xFFFF;
    if (!Contiguous(m) || (all & m)) return ReadFail(r, READ_CORRUPT, "corrupt: bit field masks overlap or have gaps");
    all |= m;
    l->masks[i] = m;
  }
  return true;
}

bool ParseLayout(const uint8_t *d, uint32_t size, Layout *l, ReadResult *r) {
  memset(l, 0, sizeof *l);
  if (size < FILE_HEADER + 4) return ReadFail(r, READ_TRUNCATED, "truncated: file ends in the header");
  l->headerSize = Le32(d + FILE_HEADER);
  uint32_t hs = l->headerSize;
  if (hs != 12 && hs != 16 && hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124)
    return ReadFail(r, READ_UNSUPPORTED, "unsupported BMP header size: %u bytes", hs);
  if (size < FILE_HEADER + hs) return ReadFail(r, READ_TRUNCATED, "truncated: file ends in the header");
  l->tableAt = FILE_HEADER + hs;
  l->dataAt = Le32(d + 10);
  if (!Dimensions(d, l, r) || !DepthFits(l, r)) return false;
  if (l->bits >= 16 && !Masks(d, size, l, r)) return false;
  if (l->dataAt < l->tableAt)
    return ReadFail(r, READ_CORRUPT, "corrupt: pixel data offset %u inside the header", l->dataAt);
  return true;
}

// The colour table of an indexed image: as many entries as the header says
// (all that the depth holds when it says 0), no more than fit before the
// pixel data.  A claim of more than fit is damage (CheckTable), named once
// the pixels are in.
bool Palette(const uint8_t *d, uint32_t size, const Layout *l, Image *image, ReadResult *r) {
  uint32_t entries = l->colorsUsed && l->colorsUsed < (1u << l->bits) ? l->colorsUsed : 1u << l->bits;
  uint32_t end = l->dataAt < size ? l->dataAt : size;
  uint32_t room = end > l->tableAt ? (end - l->tableAt) / l->entrySize : 0;
  if (entries > room) entries = room;
  if (entries == 0) return ReadFail(r, READ_CORRUPT, "corrupt: no colour table");
  for (uint32_t i = 0; i < entries; i++) {
    const uint8_t *e = d + l->tableAt + i * l->entrySize;  // blue, green, red
    image->palette[i][0] = e[2];
    image->palette[i][1] = e[1];
    image->palette[i][2] = e[0];
  }
  image->paletteCount = static_cast<int32_t>(entries);
  return true;
}

uint8_t *Row(const Layout *l, Image *image, uint32_t fileRow) {
  uint32_t y = l->topDown ? fileRow : l->height - 1 - fileRow;
  return image->pixels + static_cast<size_t>(y) * l->width * static_cast<uint32_t>(image->channels);
}

uint8_t Field(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  uint32_t shift = static_cast<uint32_t>(__builtin_ctz(mask));
  return ScaleToByte((v & mask) >> shift, static_cast<uint32_t>(__builtin_popcount(mask)));
}

void RawRow(const Layout *l, const uint8_t *src, uint8_t *out, int32_t channels) {
  uint32_t w = l->width;
  switch (l->bits) {
    case 1:
    case 4:
    case 8:
      for (uint32_t x = 0, per = 8 / l->bits; x < w; x++) {
        uint32_t shift = 8 - l->bits * (x % per + 1);
        out[x] = static_cast<uint8_t>(src[x / per] >> shift & ((1u << l->bits) - 1));
      }
      break;
    case 24:
      for (uint32_t x = 0; x < w; x++, src += 3, out += 3) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
      }
      break;
    default:  // 16 and 32 bits through the bit fields
      for (uint32_t x = 0; x < w; x++, out += channels) {
        uint32_t v = l->bits == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
        for (int32_t c = 0; c < channels; c++) out[c] = Field(v, l->masks[c]);
      }
  }
}

// Uncompressed rows: those missing are known before anything is allocated.
bool ReadRaw(const uint8_t *d, uint32_t size, const Layout *l, const ReadOptions *o, Image *image,
             ReadResult *r, int32_t channels) {
  uint32_t bitsPerRow = 0, stride, rowBytes;
  if (!SizeMul(l->width, l->bits, &bitsPerRow) || bitsPerRow > SIZE_LIMIT - 31)
    return ReadFail(r, READ_TOO_LARGE, "image too large: %u pixels wide", l->width);
  stride = (bitsPerRow + 31) / 32 * 4;
  rowBytes = (bitsPerRow + 7) / 8;
  uint32_t available = l->dataAt < size ? size - l->dataAt : 0;
  // The last row needs its pixels, not its padding.
  uint32_t present = available / stride + (available % stride >= rowBytes);
  if (present > l->height) present = l->height;
  uint32_t missing = l->height - present;
  if (missing && !o->keepDamaged) return ReadDamage(r, o, image, READ_TRUNCATED, nullptr, missing, l->height);
  if (!ReadAllocate(r, image, l->width, l->height, channels)) return false;
  for (uint32_t y = 0; y < present; y++) RawRow(l, d + l->dataAt + static_cast<size_t>(y) * stride, Row(l, image, y), channels);
  ReadDropEmptyAlpha(image);
  return missing == 0 || ReadDamage(r, o, image, READ_TRUNCATED, nullptr, missing, l->height);
}

// The RLE4/RLE8 decoder, driven by the output position (x, y: column and
// row in file order); pixels outside the image are dropped.
// A run or delta that reaches past its row or the image is damage: the
// first is kept in `overrun`.  Runs into the row's padding (the pixels up
// to its 4-byte boundary, `room`) are dropped in silence: writers that
// encode the padded row emit them.
struct Rle {
  const Layout *l;
  Image *image;
  uint32_t x, y;
  uint8_t *row;
  const char *overrun;
  uint32_t room;
};

void Put(Rle *s, uint8_t index) {
  if (s->x < s->l->width)
    s->row[s->x] = index;
  else if (s->x >= s->room && !s->overrun)
    s->overrun = "run past the end of a row";
  if (s->x < s->room) s->x++;
}

void MoveTo(Rle *s, uint32_t x, uint32_t y) {
  s->x = x < s->l->width ? x : s->l->width;
  s->y = y;
  if (y < s->l->height) s->row = Row(s->l, s->image, y);
}

// A delta escape: right by dx, down by dy, within the image.
void Delta(Rle *s, uint32_t dx, uint32_t dy) {
  if (!s->overrun && (s->x + dx > s->l->width || s->y + dy >= s->l->height))
    s->overrun = s->y + dy >= s->l->height ? "delta past the end of the image" : "delta past the end of a row";
  MoveTo(s, s->x + dx, s->y + dy);
}

// Decodes until the image is full or an end-of-bitmap escape; returns the
// rows not decoded in full when the data runs out first.
uint32_t DecodeRle(const uint8_t *p, const uint8_t *end, Rle *s, bool rle4) {
  MoveTo(s, 0, 0);
  while (s->y < s->l->height) {
    if (end - p < 2) break;
    uint32_t n = p[0], v = p[1];
    p += 2;
    if (n) {  // a run: one index (RLE8) or two alternating (RLE4)
      for (uint32_t i = 0; i < n; i++) Put(s, static_cast<uint8_t>(rle4 ? (i & 1 ? v & 15 : v >> 4) : v));
    } else if (v == 0) {
      MoveTo(s, 0, s->y + 1);
    } else if (v == 1) {
      return 0;
    } else if (v == 2) {
      if (end - p < 2) break;
      Delta(s, p[0], p[1]);
      p += 2;
    } else {  // v literal indices, padded to a 16-bit boundary
      uint32_t bytes = rle4 ? (v + 1) / 2 : v;
      uint32_t have = static_cast<uint32_t>(end - p) < bytes ? static_cast<uint32_t>(end - p) : bytes;
      for (uint32_t i = 0; i < (rle4 ? 2 * have : have) && i < v; i++)
        Put(s, static_cast<uint8_t>(rle4 ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]));
      if (have < bytes) break;
      uint32_t step = bytes + (bytes & 1);  // the pad byte may be missing at the very end
      p += step <= static_cast<uint32_t>(end - p) ? step : bytes;
    }
  }
  if (s->y >= s->l->height) return 0;
  return s->l->height - s->y - (s->x >= s->l->width);
}

bool ReadRle(const uint8_t *d, uint32_t size, const Layout *l, const ReadOptions *o, Image *image,
             ReadResult *r) {
  if (!ReadAllocate(r, image, l->width, l->height, 1)) return false;
  uint32_t perByte = 8 / l->bits, room = (l->width + 4 * perByte - 1) / (4 * perByte) * (4 * perByte);
  Rle s = {l, image, 0, 0, nullptr, nullptr, room};
  const uint8_t *at = d + (l->dataAt < size ? l->dataAt : size);
  bool rle4 = l->compression == BI_RLE4;
  uint32_t missing = DecodeRle(at, d + size, &s, rle4);
  if (missing)
    return ReadDamage(r, o, image, READ_TRUNCATED, rle4 ? "RLE4 data ends" : "RLE8 data ends", missing, l->height);
  if (!s.overrun) return true;
  char what[64];
  snprintf(what, sizeof what, "%s %s", rle4 ? "RLE4" : "RLE8", s.overrun);
  return ReadDamageInPlace(r, o, image, what);
}

// An indexed image read whole: a colour table shorter than its header
// claims, or pixels beyond it, are damage.
void CheckTable(const Layout *l, const ReadOptions *o, Image *image, ReadResult *r) {
  uint32_t entries = static_cast<uint32_t>(image->paletteCount);
  // The entries colorsUsed claims that the depth can index (0: no claim).
  uint32_t declared = l->colorsUsed < (1u << l->bits) ? l->colorsUsed : 1u << l->bits;
  if (declared > entries) {
    char what[96];
    snprintf(what, sizeof what, "colour table of %u entries declared, %u present", declared, entries);
    ReadDamageInPlace(r, o, image, what);
    return;
  }
  size_t n = static_cast<size_t>(l->width) * l->height;
  ReadCheckIndices(r, o, image, image->pixels, n, entries, -1);
}

}  // namespace

bool IsBmp(const uint8_t *data, uint32_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

ReadResult ReadBmp(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  ReadResult r = ReadStart(image, IsBmp(data, size), "BMP");
  if (r.kind != READ_OK) return r;
  Layout l;
  if (!ParseLayout(data, size, &l, &r)) return r;
  bool indexed = l.bits <= 8;
  int32_t channels = indexed ? 1 : l.masks[3] ? 4 : 3;
  uint32_t dataBytes = l.dataAt < size ? size - l.dataAt : 0;
  bool rle = l.compression == BI_RLE4 || l.compression == BI_RLE8;
  if ((indexed && !Palette(data, size, &l, image, &r)) ||
      !ReadCheckSize(&r, options, l.width, l.height, dataBytes, READ_RATIO_RLE))
    return r;
  int32_t entries = image->paletteCount;  // allocating clears the count, not the entries
  bool ok = rle ? ReadRle(data, size, &l, options, image, &r) : ReadRaw(data, size, &l, options, image, &r, channels);
  image->paletteCount = ok ? entries : 0;
  if (ok && indexed && r.kind == READ_OK) CheckTable(&l, options, image, &r);
  image->sourceDepth = indexed ? static_cast<int32_t>(l.bits) : image->channels == 4 ? 32 : 24;
  return r;
}
