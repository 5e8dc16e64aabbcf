/*
 * Turns the first image of a GIF held in memory into pixels. ReadGif checks the signature,
 * ParseFrame walks the blocks and fills a Frame, and only after the size check is the image
 * allocated. Decode then unpacks the LZW data into a separate buffer of indices, which Place
 * copies to the screen, either as they are or as colours with alpha. Frame carries everything
 * between these steps and owns no memory from the heap. The palette is stored last, and only for
 * an image that stays indexed.
 */
#include "tools/rasconv/readers/gif.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/readers/gif_lzw.h"
#include "tools/rasconv/readers/reader_bytes.h"

namespace {

struct Frame {
  uint32_t screenWidth, screenHeight, background;
  uint32_t left, top, width, height;
  bool interlaced;
  int32_t transparent;  // -1: none
  // Points into the file's bytes or at this struct's own `grey`, so the file data must outlive the
  // Frame, and a copied Frame would still point at the first one's `grey`.
  const uint8_t *table;
  uint32_t entries;
  uint32_t minCodeSize, dataAt;
  uint8_t grey[768];  // the table of a GIF without one: index i is grey level i
};

bool Cut(ReadResult *r) { return ReadFail(r, READ_TRUNCATED, "truncated: file ends before the image data"); }

// Skips a chain of sub-blocks up to and past its terminator.
bool SkipBlocks(const uint8_t *d, uint32_t size, uint32_t *at) {
  // A length that runs past the end leaves *at beyond `size`; the loop then stops and the caller
  // sees false, so no byte there is read.
  while (*at < size) {
    uint32_t n = d[(*at)++];
    if (n == 0) return true;
    *at += n;
  }
  return false;
}

// An extension: a graphic control extension sets the transparent index of
// the image that follows; every other kind is skipped.
bool Extension(const uint8_t *d, uint32_t size, uint32_t *at, Frame *f) {
  if (*at >= size) return false;
  uint8_t label = d[(*at)++];
  // *at stands on the block's length byte, so +1 is the flags and +4 the transparent index. A
  // later control extension overrides an earlier one, and one without the flag sets -1 again.
  if (label == 0xF9 && *at + 5 <= size && d[*at] >= 4) f->transparent = d[*at + 1] & 1 ? d[*at + 4] : -1;
  return SkipBlocks(d, size, at);
}

// Reads the image descriptor at `at`, just past its 0x2C byte. The nine fixed bytes are checked
// first; the local table is only stepped over, and the single check after it proves that both the
// table and the code size byte lie in the file.
bool Descriptor(const uint8_t *d, uint32_t size, uint32_t at, Frame *f, ReadResult *r) {
  if (size < at + 9) return Cut(r);
  f->left = Le16(d + at);
  f->top = Le16(d + at + 2);
  f->width = Le16(d + at + 4);
  f->height = Le16(d + at + 6);
  uint8_t packed = d[at + 8];
  f->interlaced = packed & 0x40;
  at += 9;
  if (packed & 0x80) {  // the local table replaces the global one
    // Three bits give 2 to 256 entries: 7 gives 2 << 7 = 256, or 768 bytes of table.
    f->entries = 2u << (packed & 7);
    f->table = d + at;
    at += 3 * f->entries;
  }
  if (size < at + 1) return Cut(r);
  if (!f->table) {  // neither table: the format leaves the colours to the reader
    for (uint32_t i = 0; i < sizeof f->grey; i++) f->grey[i] = static_cast<uint8_t>(i / 3);
    f->table = f->grey;
    f->entries = 256;
  }
  f->minCodeSize = d[at];
  f->dataAt = at + 1;
  // The first codes are one bit wider than this, so 11 starts at the 12 bits where the decoder
  // stops widening.
  if (f->minCodeSize < 1 || f->minCodeSize > 11)
    return ReadFail(r, READ_CORRUPT, "corrupt: LZW minimum code size %u", f->minCodeSize);
  if (f->width == 0 || f->height == 0) return ReadFail(r, READ_CORRUPT, "image has no pixels (width or height is 0)");
  return true;
}

// The screen, the global table and the blocks up to the first image.
bool ParseFrame(const uint8_t *d, uint32_t size, Frame *f, ReadResult *r) {
  memset(f, 0, sizeof *f);
  f->transparent = -1;
  if (size < 13) return Cut(r);
  f->screenWidth = Le16(d + 6);
  f->screenHeight = Le16(d + 8);
  f->background = d[11];
  uint32_t at = 13;
  if (d[10] & 0x80) {
    f->entries = 2u << (d[10] & 7);
    f->table = d + at;
    at += 3 * f->entries;
  }
  for (;;) {
    // Also catches a global table that runs past the end, since `at` already lies behind it.
    if (at >= size) return Cut(r);
    uint8_t block = d[at++];
    if (block == 0x2C) return Descriptor(d, size, at, f, r);
    if (block == 0x3B) return ReadFail(r, READ_CORRUPT, "corrupt: no image before the trailer");
    if (block != 0x21) return ReadFail(r, READ_CORRUPT, "corrupt: unknown block 0x%02X", block);
    if (!Extension(d, size, &at, f)) return Cut(r);
  }
}

// Places the decoded rows (interlaced: in pass order) on the screen.
uint32_t InterlacedRow(uint32_t i, uint32_t h) {
  static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; pass++) {
    // Rows in this pass, rounded up. With h = 10 the passes hold 2, 1, 2 and 5 rows; i = 4 leaves
    // 1 after the first two, so it is row 2 + 1 * 4 = 6.
    uint32_t rows = h > start[pass] ? (h - start[pass] + step[pass] - 1) / step[pass] : 0;
    if (i < rows) return start[pass] + i * step[pass];
    i -= rows;
  }
  // Not reached for i < h, as the four passes together hold exactly h rows.
  return 0;
}

void PutIndex(const Frame *f, uint8_t index, uint8_t *q, int32_t channels) {
  if (channels == 1) {
    *q = index;
    return;
  }
  q[0] = q[1] = q[2] = 0;
  if (index < f->entries) memcpy(q, f->table + 3 * index, 3);
  // `transparent` is compared as a signed number, so -1 matches no index.
  q[3] = index == f->transparent ? 0 : 255;  // an index beyond the table is opaque black
}

void Place(const Frame *f, const uint8_t *indices, uint32_t rows, Image *image) {
  uint32_t w = static_cast<uint32_t>(image->width), h = static_cast<uint32_t>(image->height);
  int32_t channels = image->channels;
  // Only needed where the frame leaves part of the screen uncovered; a left or top offset implies
  // that too, because ReadGif makes the screen reach the frame's far edges.
  if (channels == 1 && (f->width < w || f->height < h)) memset(image->pixels, static_cast<int>(f->background), static_cast<size_t>(w) * h);
  for (uint32_t i = 0; i < rows; i++) {
    uint32_t y = f->top + (f->interlaced ? InterlacedRow(i, f->height) : i);
    if (y >= h) continue;
    uint8_t *row = image->pixels + (static_cast<size_t>(y) * w + f->left) * static_cast<uint32_t>(channels);
    const uint8_t *src = indices + static_cast<size_t>(i) * f->width;
    for (uint32_t x = 0; x < f->width && f->left + x < w; x++) PutIndex(f, src[x], row + static_cast<size_t>(x) * static_cast<uint32_t>(channels), channels);
  }
}

// Decodes the frame's indices into their own buffer, then places them.
bool Decode(const uint8_t *d, uint32_t size, const Frame *f, const ReadOptions *o, Image *image, ReadResult *r) {
  size_t count = static_cast<size_t>(f->width) * f->height;  // both 16 bits: no overflow
  // Zeroed, so pixels the decoder never reaches have index 0.
  uint8_t *indices = static_cast<uint8_t *>(calloc(count, 1));
  if (!indices) return ReadFail(r, READ_NO_MEMORY, "out of memory (%u x %u pixels)", f->width, f->height);
  LzwOutcome lzw = DecodeLzw(d, size, f->dataAt, f->minCodeSize, indices, static_cast<uint32_t>(count));
  // Whole rows only. With a width of 10 and 25 indices decoded, rows is 2, yet Place gets 3 and
  // the third row counts as missing.
  uint32_t rows = lzw.decoded / f->width;
  Place(f, indices, (lzw.decoded + f->width - 1) / f->width, image);  // a cut row shows what it has
  uint32_t missing = f->height - rows;
  if (lzw.end == LZW_FULL) {
    // All indices are there, so the only damage left to find is in their values. The buffer is
    // freed after the check because ReadCheckIndices still reads it.
    char what[64];
    snprintf(what, sizeof what, "%u pixel%s with an index above 255", lzw.wide, lzw.wide == 1 ? "" : "s");
    bool kept = lzw.wide ? ReadDamageInPlace(r, o, image, what)
                         : ReadCheckIndices(r, o, image, indices, count, f->entries, f->transparent);
    free(indices);
    return kept;
  }
  free(indices);
  if (lzw.end == LZW_DATA_ENDS) return ReadDamage(r, o, image, READ_TRUNCATED, "LZW data ends", missing, f->height);
  char what[48];
  snprintf(what, sizeof what, "LZW code %u beyond the table", lzw.badCode);
  return ReadDamage(r, o, image, READ_CORRUPT, what, missing, f->height);
}

}  // namespace

bool IsGif(const uint8_t *data, uint32_t size) {
  return size >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0);
}

ReadResult ReadGif(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  ReadResult r = ReadStart(image, IsGif(data, size), "GIF");
  if (r.kind != READ_OK) return r;
  Frame f;
  if (!ParseFrame(data, size, &f, &r)) return r;
  // The screen, grown where the image lies beyond it.
  uint32_t w = f.screenWidth > f.left + f.width ? f.screenWidth : f.left + f.width;
  uint32_t h = f.screenHeight > f.top + f.height ? f.screenHeight : f.top + f.height;
  int32_t channels = f.transparent >= 0 ? 4 : 1;
  // The order matters: the size is judged before memory is taken for it. dataAt is at most `size`
  // once ParseFrame succeeds, so the subtraction cannot wrap.
  if (!ReadCheckSize(&r, options, w, h, size - f.dataAt, READ_RATIO_LZW) || !ReadAllocate(&r, image, w, h, channels) ||
      !Decode(data, size, &f, options, image, &r))
    return r;
  // With four channels the colours are already in the pixels.
  if (channels == 1) {
    image->paletteCount = static_cast<int32_t>(f.entries);
    memcpy(image->palette, f.table, 3 * f.entries);
  }
  image->sourceDepth = channels == 4 ? 32 : ReadIndexDepth(static_cast<int32_t>(f.entries));
  return r;
}
