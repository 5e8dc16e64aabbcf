// The converter's BMP, TGA and GIF readers on tiny files written here as
// bytes: each row gives the outcome (kind and cause) and, where an image
// results, its layout, pixels and palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "testkit/bytes.h"
#include "tests/native/fuzz_limits.h"
#include "tools/rasconv/readers/bmp.h"
#include "tools/rasconv/readers/gif.h"
#include "tools/rasconv/readers/tga.h"

namespace {

// Returns the first n bytes as a new array, which is how the rows for a file cut short are made. n
// must not exceed b.size(), since the end iterator is formed without a check. Head(..., 30) on a
// 24-bit BMP stops inside its 54 bytes of headers, and 22 bytes of a TGA with an 18-byte header
// and a 6-byte map leave 4 bytes of the map.
Bytes Head(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// Appends the low 16 bits of v, low byte first, the order that BMP, TGA and GIF all use. Higher
// bits are dropped by the casts, so 0x7C00 becomes 0x00, 0x7C.
void Put16(Bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Appends the low half before the high half, so that the four bytes come out in little-endian
// order through Put16. A negative value cast to uint32_t keeps its two's complement form: -2 is
// written as FE FF FF FF.
void Put32(Bytes &b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A BMP with a BITMAPINFOHEADER (or a larger header, zero beyond the
// fields), bit fields after the header (inside a V2 or later one), then the table
// (blue, green, red, 0 per entry) and the pixel data.
Bytes Bmp(int32_t width, int32_t height, uint32_t bits, uint32_t compression, const Bytes &table,
          const Bytes &data, uint32_t headerSize = 40, const Bytes &extra = {}, uint32_t colorsUsed = 0) {
  // The fields from the header size to the last zero come to exactly 40 bytes, and the resize and
  // the mask offset below rely on that. Changing a field's width here would shift every later one.
  Bytes info;
  Put32(info, headerSize);
  Put32(info, static_cast<uint32_t>(width));
  // The sign is kept in the stored bits: a positive height means that the bottom row comes first
  // in the file, a negative one that the top row does.
  Put32(info, static_cast<uint32_t>(height));
  Put16(info, 1);
  Put16(info, bits);
  Put32(info, compression);
  Put32(info, static_cast<uint32_t>(data.size()));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, colorsUsed);
  Put32(info, 0);
  // Fits the 40 bytes to the declared size. A size of 124 gets zeros after the fields, and a size
  // of 20 cuts them off, so the block always has the length its first field states.
  info.resize(headerSize);
  // From 52 bytes on, the header has room for the masks at offset 40, and they overwrite zeros
  // there without changing its length. extra must therefore fit in headerSize - 40 bytes: four
  // masks take 16, which suits the 124-byte header. For a shorter header the masks follow it as
  // bytes of their own.
  if (headerSize >= 52)  // masks inside the header
    std::copy(extra.begin(), extra.end(), info.begin() + 40);
  else
    info = Cat({info, extra});
  Bytes file = {'B', 'M'};
  // info already includes any masks appended after the header, so the offset counts them. The
  // 5-6-5 row gets 14 + 40 + 12 + 0 = 66. This must stay after the mask step, or the offset would
  // point into the masks.
  uint32_t offset = static_cast<uint32_t>(14 + info.size() + table.size());
  Put32(file, offset + static_cast<uint32_t>(data.size()));
  Put32(file, 0);
  Put32(file, offset);
  return Cat({file, info, table, data});
}

// The same file with another pixel data offset.
Bytes BmpDataAt(Bytes file, uint32_t offset) {
  // The pixel data offset stands at bytes 10 to 13 of the file header, after the two letters, the
  // file size and four zero bytes. It is overwritten low byte first. The array is taken by value,
  // so the caller's copy stays as it was, and the file size field is left alone.
  for (int i = 0; i < 4; i++) file[10 + static_cast<size_t>(i)] = static_cast<uint8_t>(offset >> (8 * i));
  return file;
}

// An OS/2 core header: 16-bit fields, three-byte table entries.
Bytes Os2Bmp(uint16_t width, uint16_t height, uint16_t bits, const Bytes &table, const Bytes &data) {
  // The 26 is the 14-byte file header plus the 12-byte core header. With two table entries of 3
  // bytes the pixel data starts at 26 + 6 = 32. Unlike Bmp, there is no field for compression or
  // for the number of colours, so a reader has to get the entry count from the gap before the
  // pixel data.
  Bytes file = {'B', 'M'};
  Put32(file, static_cast<uint32_t>(26 + table.size() + data.size()));
  Put32(file, 0);
  Put32(file, static_cast<uint32_t>(26 + table.size()));
  Put32(file, 12);
  Put16(file, width);
  Put16(file, height);
  Put16(file, 1);
  Put16(file, bits);
  return Cat({file, table, data});
}

// Writes each mask as four little-endian bytes in the order given. The rows pass them as red,
// green, blue and, for the V5 header, alpha, which is the order of the format's mask fields.
Bytes Masks(std::initializer_list<uint32_t> masks) {
  Bytes b;
  for (uint32_t m : masks) Put32(b, m);
  return b;
}

// Puts an 18-byte header before the identification field, the colour map and the pixel data, in
// the order the format fixes. The colour map flag is set only when map has bytes. A map needs a
// nonzero entryBits, because its size is divided by the entry size, and id can have at most 255
// bytes, because its length is a single byte.
Bytes Tga(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor, const Bytes &data,
          const Bytes &map = {}, uint16_t first = 0, uint8_t entryBits = 0, const Bytes &id = {}) {
  // Rounds bits up to whole bytes: 24 bits give 31 / 8 = 3 and 15 bits give 22 / 8 = 2. The header
  // stores the map's length in entries, not bytes, so a 6-byte map of 24-bit entries is written as
  // 2.
  uint32_t entryBytes = (entryBits + 7u) / 8u;
  Bytes h = {static_cast<uint8_t>(id.size()), static_cast<uint8_t>(map.empty() ? 0 : 1), type};
  Put16(h, first);
  // Counts only the entries stored in the file. The ones below first are not included: the row
  // with first 2 and two entries expects a palette of four, the first two black.
  Put16(h, map.empty() ? 0 : static_cast<uint32_t>(map.size() / entryBytes));
  h.push_back(entryBits);
  Put16(h, 0);
  Put16(h, 0);
  Put16(h, width);
  Put16(h, height);
  h.push_back(depth);
  h.push_back(descriptor);
  return Cat({h, id, map, data});
}

// LZW codes of one fixed width, packed low bit first into sub-blocks.
Bytes Codes(uint32_t width, std::initializer_list<uint32_t> codes, bool terminate = true) {
  // Each code goes in above the bits still waiting, and full bytes leave from the bottom. Codes 4,
  // 0, 5 at 3 bits make 4 + (5 << 6) = 0x144, written as 0x44, 0x01. All the bytes go into one
  // sub-block, so they must number 255 at most. The width never grows here, so the list must be
  // short, or clear the table often enough, to stay at that width.
  Bytes packed;
  uint32_t bits = 0, count = 0;
  for (uint32_t c : codes) {
    bits |= c << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8) packed.push_back(static_cast<uint8_t>(bits));
  }
  // Flushes the last, partly filled byte with zeros in its upper bits. Without it the end code
  // could be lost.
  if (count) packed.push_back(static_cast<uint8_t>(bits));
  Bytes blocks = {static_cast<uint8_t>(packed.size())};
  blocks = Cat({blocks, packed});
  // A sub-block of length 0 ends the data. When it is left out, the trailer byte that Gif appends
  // stands where the next block's length is expected, and no data follows it, which is how the row
  // for padded, cut LZW data breaks off.
  if (terminate) blocks.push_back(0);
  return blocks;
}

// A GIF89a: screen with a 4-entry global table (or none), extensions, one
// image descriptor (left, top, width, height, flags), its local table, the
// minimum code size and the data, then the trailer.
const Bytes TABLE4 = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
Bytes Gif(uint16_t screenW, uint16_t screenH, bool global, const Bytes &extensions, uint16_t left, uint16_t top,
          uint16_t w, uint16_t h, uint8_t flags, const Bytes &local, const Bytes &data, uint8_t background = 0,
          uint8_t minCodeSize = 2) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(g, screenW);
  Put16(g, screenH);
  // 0x81 sets the global table flag, and its low three bits hold 1, which means 2 << 1 = 4
  // entries. That must agree with the size of TABLE4. The row with a local table passes the same
  // value as its flags, for its own four entries.
  g.push_back(global ? 0x81 : 0);
  g.push_back(background);
  g.push_back(0);
  if (global) g = Cat({g, TABLE4});
  g = Cat({g, extensions, {0x2C}});
  Put16(g, left);
  Put16(g, top);
  Put16(g, w);
  Put16(g, h);
  g.push_back(flags);
  // The caller gives minCodeSize apart from the data, and nothing here compares it with the size
  // the codes were made for. The row for minimum code size 12 uses this: its codes are made for
  // 11, and only the declared byte is out of range.
  return Cat({g, local, {minCodeSize}, data, {0x3B}});
}

// A GIF encoder of the test's own, written from the format's rules and
// not from the reader: a clear code first, then the longest known string's
// code each time, one new entry per code after the first.  Its code width
// is worked out afresh for every code from how many entries the decoder
// will have made by then (first free code + codes since the clear - 1),
// so that it does not share the reader's way of growing the width.
// `clearAfter` codes into the data a clear code starts the table again.
Bytes Lzw(uint32_t minCodeSize, const std::vector<uint32_t> &indices, size_t clearAfter = 0) {
  // Codes below clear stand for single indices, clear + 1 is the end code and first is the first
  // entry made. A minimum size of 2 gives 4, 5 and 6. Every index must be below clear, and indices
  // must not be empty, since indices[0] is read unconditionally.
  const uint32_t clear = 1u << minCodeSize, first = clear + 2;
  std::vector<std::pair<uint32_t, uint32_t>> table;  // (prefix code, index) of codes first, first + 1, ...
  std::vector<uint32_t> out = {clear};
  // Holds one width for each code in out, at the same position. Whatever appends to one must
  // append to the other, or the packing loop at the end would use the wrong width for every later
  // code.
  std::vector<uint32_t> widths;
  uint32_t sinceClear = 0;
  auto width = [&]() {
    // A decoder can't complete an entry on the first code after a clear, hence the - 1. For
    // minimum size 2, the first four codes after a clear see 6, 6, 7 and 8 entries. The fourth is
    // therefore the first to need 4 bits, since 8 no longer fits below 1 << 3. Growth stops at 12
    // bits, the longest code GIF allows.
    uint32_t made = sinceClear ? first + sinceClear - 1 : first;  // entries the decoder holds when it reads the next code
    uint32_t w = minCodeSize + 1;
    while (w < 12 && made >= (1u << w)) w++;
    return w;
  };
  // The width of the opening clear code, which out already holds.
  widths.push_back(minCodeSize + 1);
  auto emit = [&](uint32_t code) {
    // The width is taken before sinceClear goes up, because it depends on the codes already sent
    // and not on this one. Swapping the two would widen the codes one step too soon.
    widths.push_back(width());
    out.push_back(code);
    sinceClear++;
  };
  // Looks for the string made of prefix followed by index and returns its code, or 0 when it isn't
  // known. 0 can mean "none" because codes of table entries start at first, which is above 0. The
  // search is linear, which is enough for the short inputs here.
  auto find = [&](uint32_t prefix, uint32_t index) -> uint32_t {
    for (size_t i = 0; i < table.size(); i++)
      if (table[i].first == prefix && table[i].second == index) return first + static_cast<uint32_t>(i);
    return 0;
  };
  uint32_t current = indices[0];
  for (size_t i = 1; i < indices.size(); i++) {
    uint32_t longer = find(current, indices[i]);
    if (longer) {
      current = longer;
      continue;
    }
    // The longest known string ends here, and the index that broke it starts the next one. The
    // entry for the two together is added after the code is sent, so the very next code may
    // already use it, before a decoder has finished making it.
    emit(current);
    if (clearAfter && sinceClear == clearAfter) {
      // The clear code is itself read at the old table's width, so its width is worked out before
      // sinceClear returns to 0. No entry is added for the string just broken, because a decoder
      // starts again with an empty table and would number its entries differently.
      widths.push_back(width());
      out.push_back(clear);
      table.clear();
      sinceClear = 0;
    } else if (first + table.size() < 4096) {
      // Entry i gets the code first + i, so the order of pushing is the numbering. Once the code
      // 4095 is taken the table stays as it is, and coding goes on with the strings it has.
      table.push_back({current, indices[i]});
    }
    current = indices[i];
  }
  // current always holds at least one index that has not been sent, so the last string goes out
  // after the loop. The end code follows, at a width that counts this last code too.
  emit(current);
  widths.push_back(width());
  out.push_back(clear + 1);
  Bytes packed;
  uint32_t bits = 0, count = 0;
  for (size_t i = 0; i < out.size(); i++) {
    // At most 7 bits are left over from the code before and a code has at most 12, so 32 bits are
    // enough.
    bits |= out[i] << count;
    for (count += widths[i]; count >= 8; count -= 8, bits >>= 8) packed.push_back(static_cast<uint8_t>(bits));
  }
  if (count) packed.push_back(static_cast<uint8_t>(bits));
  Bytes blocks;
  // A sub-block's length is one byte, so the stream is split after every 255 bytes. 600 bytes
  // would become blocks of 255, 255 and 90, followed by the zero length that ends them.
  for (size_t at = 0; at < packed.size(); at += 255) {
    size_t n = std::min<size_t>(255, packed.size() - at);
    blocks.push_back(static_cast<uint8_t>(n));
    blocks.insert(blocks.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
  }
  blocks.push_back(0);
  return blocks;
}

// Widens byte indices for the encoder above. Rows that need an index over 255, such as 300 with a
// minimum code size of 9, call the vector form directly.
Bytes Lzw(uint32_t minCodeSize, const Bytes &indices, size_t clearAfter = 0) {
  return Lzw(minCodeSize, std::vector<uint32_t>(indices.begin(), indices.end()), clearAfter);
}

// A graphic control extension: introducer, label, a length of 4, flags with bit 0 set to say that
// a transparent index is given, a two-byte delay, the index 2 and the closing zero.
const Bytes GCE_TRANSPARENT_2 = {0x21, 0xF9, 4, 1, 0, 0, 2, 0};

using Reader = ReadResult (*)(const uint8_t *, uint32_t, const ReadOptions *, Image *);

// One row of the tables: the input, the options and everything Check compares. A width of 0 means
// that no image may result, and the other image fields are then not looked at. Members are filled
// by position, so a new one in the middle would shift the values of every row.
struct Case {
  const char *name;
  Reader read;
  Bytes file;
  // The rows show both members at work: {15, false} refuses a 4 x 4 image for its 16 pixels, and
  // true in the second place keeps a damaged image that false would refuse.
  ReadOptions options;
  ReadKind kind;
  const char *cause;  // "" for READ_OK
  // Expected image (also for a padded one): width, height, channels, depth, pixels, palette.
  int32_t width, height, channels, depth;
  // Rows from top to bottom whatever the file's order, with the channels of a pixel side by side.
  // With one channel these are palette indices, or grey levels when palette is empty. There must
  // be width x height x channels of them.
  Bytes pixels;
  Bytes palette;  // red, green, blue per entry
};

const ReadOptions STRICT = {0, false};
// Keeping is no promise of an image: rows with these options still expect none when no whole row
// was read or when the declared size is far too large for the file.
const ReadOptions KEEP = {0, true};

// Palettes of the BMP rows: entries 0x11.., 0x22.., ... in blue, green, red order.
const Bytes TABLE2 = {3, 2, 1, 0, 6, 5, 4, 0};
// TABLE2 as the reader must return it: each blue, green, red, 0 entry turned round and without its
// fourth byte, so 3, 2, 1, 0 becomes 1, 2, 3.
const Bytes PAL2 = {1, 2, 3, 4, 5, 6};
const Bytes TABLE3 = {3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0};
const Bytes PAL3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};

std::vector<Case> BmpCases() {
  // Sixteen entries for the RLE4 rows, with the same colours in the file's order and in the
  // expected one. Entry 1 is 1, 2, 3, 0 in the file and 3, 2, 1 in the palette, so a reader that
  // mixes up red and blue fails.
  Bytes table16, pal16;
  for (uint8_t i = 0; i < 16; i++) {
    table16 = Cat({table16, {i, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2), 0}});
    pal16 = Cat({pal16, {static_cast<uint8_t>(i + 2), static_cast<uint8_t>(i + 1), i}});
  }
  // File rows are padded to 4 bytes. In the first row below, 0xA0 is 1 0 1 for the bottom line and
  // 0x40 is 0 1 0 for the top one, so the pixels expected are 0 1 0, 1 0 1. Where rows are
  // missing, 5 bytes hold one whole 4-byte row and a piece of the second: 2 of 3 are missing, and
  // the whole one is the picture's last. In the 5-6-5 row, a blue of 1 out of 31 becomes 255 / 31,
  // rounded to 8.
  return {
      // 1 bit, 3 x 2, bottom-up: the first row in the file is the bottom one.
      {"1 bit bottom-up", ReadBmp, Bmp(3, 2, 1, 0, TABLE2, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}), STRICT, READ_OK, "",
       3, 2, 1, 1, {0, 1, 0, 1, 0, 1}, PAL2},
      {"4 bits top-down, 3 colours used", ReadBmp,
       Bmp(3, -2, 4, 0, TABLE3, {0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0}, 40, {}, 3), STRICT, READ_OK, "", 3, 2, 1, 4,
       {0, 1, 2, 2, 1, 0}, PAL3},
      {"8 bits, OS/2 core header", ReadBmp, Os2Bmp(2, 1, 8, {3, 2, 1, 6, 5, 4}, {1, 0, 0, 0}), STRICT, READ_OK, "",
       2, 1, 1, 8, {1, 0}, PAL2},
      {"24 bits, rows padded", ReadBmp, Bmp(1, 2, 24, 0, {}, {3, 2, 1, 0, 6, 5, 4, 0}), STRICT, READ_OK, "", 1, 2,
       3, 24, {4, 5, 6, 1, 2, 3}, {}},
      {"16 bits 5-5-5", ReadBmp, Bmp(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}), STRICT, READ_OK, "", 2, 1, 3, 24,
       {255, 0, 0, 0, 0, 255}, {}},
      {"16 bits 5-6-5 bit fields", ReadBmp,
       Bmp(2, 1, 16, 3, {}, {0xE0, 0x07, 0x01, 0x00}, 40, Masks({0xF800, 0x07E0, 0x001F})), STRICT, READ_OK, "", 2,
       1, 3, 24, {0, 255, 0, 0, 0, 8}, {}},
      {"32 bits: the fourth byte is no alpha", ReadBmp, Bmp(1, 1, 32, 0, {}, {3, 2, 1, 9}), STRICT, READ_OK, "", 1,
       1, 3, 24, {1, 2, 3}, {}},
      {"32 bits V5, alpha mask", ReadBmp,
       Bmp(1, 1, 32, 3, {}, {3, 2, 1, 9}, 124, Masks({0xFF0000, 0xFF00, 0xFF, 0xFF000000})), STRICT, READ_OK, "", 1,
       1, 4, 32, {1, 2, 3, 9}, {}},
      {"32 bits V5, alpha zero throughout", ReadBmp,
       Bmp(1, 1, 32, 3, {}, {3, 2, 1, 0}, 124, Masks({0xFF0000, 0xFF00, 0xFF, 0xFF000000})), STRICT, READ_OK, "", 1,
       1, 3, 24, {1, 2, 3}, {}},
      // Alpha is dropped only when no pixel has any: the first one's zero proves nothing.
      {"32 bits V5, alpha zero at the first pixel only", ReadBmp,
       Bmp(2, 1, 32, 3, {}, {3, 2, 1, 0, 6, 5, 4, 9}, 124, Masks({0xFF0000, 0xFF00, 0xFF, 0xFF000000})), STRICT,
       READ_OK, "", 2, 1, 4, 32, {1, 2, 3, 0, 4, 5, 6, 9}, {}},
      // Run of 1, literal of 3 (padded), end of line, delta (1, 1), run, end of bitmap.
      {"RLE8 runs, literals, delta, escapes", ReadBmp,
       Bmp(4, 3, 8, 1, TABLE3, {1, 1, 0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 1, 1, 1, 2, 0, 1}), STRICT, READ_OK, "", 4, 3, 1,
       8, {0, 2, 0, 0, 0, 0, 0, 0, 1, 1, 2, 1}, PAL3},
      // Delta (2, 1) then a run: right 2 and up one row of the picture (x and y are not alike).
      {"RLE8 delta right 2, down 1", ReadBmp, Bmp(3, 2, 8, 1, TABLE3, {0, 2, 2, 1, 1, 2, 0, 1}), STRICT, READ_OK, "",
       3, 2, 1, 8, {0, 0, 2, 0, 0, 0}, PAL3},
      {"RLE4 alternating run, literal, end of bitmap", ReadBmp,
       Bmp(6, 1, 4, 2, table16, {3, 0x12, 0, 3, 0x34, 0x50, 0, 1}), STRICT, READ_OK, "", 6, 1, 1, 4, {1, 2, 1, 3, 4, 5},
       pal16},
      // Runs and deltas that leave the row or the image are damage: the
      // picture kept is cut at the row's end.
      {"RLE8 run past the row end, refused", ReadBmp, Bmp(2, 1, 8, 1, TABLE3, {5, 2, 0, 1}), STRICT, READ_CORRUPT,
       "corrupt: RLE8 run past the end of a row", 0, 0, 0, 0, {}, {}},
      {"RLE8 run past the row end, kept cut", ReadBmp, Bmp(2, 1, 8, 1, TABLE3, {5, 2, 0, 1}), KEEP, READ_CORRUPT,
       "corrupt: RLE8 run past the end of a row", 2, 1, 1, 8, {2, 2}, PAL3},
      // A row's padding (up to its 4-byte boundary) takes a run in silence:
      // writers that encode the padded row give such runs.
      {"RLE8 run into the row's padding is cut in silence", ReadBmp, Bmp(2, 1, 8, 1, TABLE3, {4, 2, 0, 1}), STRICT,
       READ_OK, "", 2, 1, 1, 8, {2, 2}, PAL3},
      {"RLE4 run past the row's padding", ReadBmp, Bmp(2, 1, 4, 2, table16, {9, 0x12, 0, 1}), KEEP, READ_CORRUPT,
       "corrupt: RLE4 run past the end of a row", 2, 1, 1, 4, {1, 2}, pal16},
      {"RLE4 literal into the row's padding", ReadBmp, Bmp(2, 1, 4, 2, table16, {0, 3, 0x12, 0x30, 0, 1}), STRICT,
       READ_OK, "", 2, 1, 1, 4, {1, 2}, pal16},
      {"RLE8 delta past the row end", ReadBmp, Bmp(2, 2, 8, 1, TABLE3, {1, 1, 0, 2, 2, 1, 0, 1}), STRICT,
       READ_CORRUPT, "corrupt: RLE8 delta past the end of a row", 0, 0, 0, 0, {}, {}},
      {"RLE8 delta past the last row", ReadBmp, Bmp(2, 2, 8, 1, TABLE3, {2, 1, 0, 2, 0, 2, 0, 1}), KEEP,
       READ_CORRUPT, "corrupt: RLE8 delta past the end of the image", 2, 2, 1, 8, {0, 0, 1, 1}, PAL3},
      {"RLE8 delta to the row's end is sound", ReadBmp, Bmp(2, 2, 8, 1, TABLE3, {1, 1, 0, 2, 1, 0, 0, 0, 1, 2, 0, 1}),
       STRICT, READ_OK, "", 2, 2, 1, 8, {2, 0, 1, 0}, PAL3},
      // Indices beyond the colour table: damage; kept, the indices stay (the
      // writer gives them black entries).
      {"index beyond the table, refused", ReadBmp, Bmp(3, 1, 8, 0, TABLE2, {1, 5, 7, 0}), STRICT, READ_CORRUPT,
       "corrupt: 2 pixels with an index beyond the colour table's 2 entries (highest index 7)", 0, 0, 0, 0, {}, {}},
      {"index beyond the table, kept", ReadBmp, Bmp(3, 1, 8, 0, TABLE2, {1, 5, 7, 0}), KEEP, READ_CORRUPT,
       "corrupt: 2 pixels with an index beyond the colour table's 2 entries (highest index 7)", 3, 1, 1, 8,
       {1, 5, 7}, PAL2},
      {"RLE index beyond the table", ReadBmp, Bmp(2, 1, 8, 1, TABLE3, {2, 3, 0, 1}), STRICT, READ_CORRUPT,
       "corrupt: 2 pixels with an index beyond the colour table's 3 entries (highest index 3)", 0, 0, 0, 0, {}, {}},
      // colorsUsed says how many entries the table has, whatever room follows it.
      {"colorsUsed 2 of a 3-entry gap", ReadBmp, Bmp(2, 1, 8, 0, TABLE3, {1, 0, 0, 0}, 40, {}, 2), STRICT, READ_OK,
       "", 2, 1, 1, 8, {1, 0}, PAL2},
      {"colorsUsed far above the entries present", ReadBmp, Bmp(2, 1, 8, 0, TABLE2, {1, 0, 0, 0}, 40, {}, 0x12341234),
       STRICT, READ_CORRUPT, "corrupt: colour table of 256 entries declared, 2 present", 0, 0, 0, 0, {}, {}},
      {"colorsUsed above the entries present, kept", ReadBmp, Bmp(2, 1, 8, 0, TABLE2, {1, 0, 0, 0}, 40, {}, 3), KEEP,
       READ_CORRUPT, "corrupt: colour table of 3 entries declared, 2 present", 2, 1, 1, 8, {1, 0}, PAL2},
      {"last row without its padding is whole", ReadBmp, Bmp(2, 2, 8, 0, TABLE3, {1, 2, 0, 0, 2, 1}), STRICT,
       READ_OK, "", 2, 2, 1, 8, {2, 1, 1, 2}, PAL3},
      {"rows missing, refused", ReadBmp, Bmp(2, 3, 8, 0, TABLE3, {1, 2, 0, 0, 2}), STRICT, READ_TRUNCATED,
       "truncated: 2 of 3 rows missing", 0, 0, 0, 0, {}, {}},
      {"rows missing, kept padded", ReadBmp, Bmp(2, 3, 8, 0, TABLE3, {1, 2, 0, 0, 2}), KEEP, READ_TRUNCATED,
       "truncated: 2 of 3 rows missing", 2, 3, 1, 8, {0, 0, 0, 0, 1, 2}, PAL3},
      {"no whole row, refused even when kept", ReadBmp, Bmp(2, 3, 8, 0, TABLE3, {1}), KEEP, READ_TRUNCATED,
       "truncated: 3 of 3 rows missing", 0, 0, 0, 0, {}, {}},
      {"RLE8 cut in the second row", ReadBmp, Bmp(2, 3, 8, 1, TABLE3, {2, 1, 0, 0, 1, 2}), KEEP, READ_TRUNCATED,
       "truncated: RLE8 data ends, 2 of 3 rows missing", 2, 3, 1, 8, {0, 0, 2, 0, 1, 1}, PAL3},
      {"RLE4 cut in a literal", ReadBmp, Bmp(4, 1, 4, 2, table16, {0, 4, 0x12}), STRICT, READ_TRUNCATED,
       "truncated: RLE4 data ends, 1 of 1 rows missing", 0, 0, 0, 0, {}, {}},
      {"BI_JPEG", ReadBmp, Bmp(2, 2, 24, 4, {}, {1, 2, 3}), STRICT, READ_UNSUPPORTED,
       "unsupported compression: BI_JPEG", 0, 0, 0, 0, {}, {}},
      {"compression 99", ReadBmp, Bmp(2, 2, 24, 99, {}, {1, 2, 3}), STRICT, READ_UNSUPPORTED,
       "unsupported compression: 99", 0, 0, 0, 0, {}, {}},
      {"RLE8 with 4 bits", ReadBmp, Bmp(2, 2, 4, 1, TABLE3, {0, 1}), STRICT, READ_CORRUPT,
       "corrupt: BI_RLE8 with 4 bits per pixel", 0, 0, 0, 0, {}, {}},
      {"2 bits", ReadBmp, Bmp(2, 2, 2, 0, TABLE3, {0, 0, 0, 0}), STRICT, READ_UNSUPPORTED,
       "unsupported depth: 2 bits per pixel", 0, 0, 0, 0, {}, {}},
      {"overlapping masks", ReadBmp, Bmp(1, 1, 16, 3, {}, {0, 0}, 40, Masks({0xFF00, 0x0FF0, 0x000F})), STRICT,
       READ_CORRUPT, "corrupt: bit field masks overlap or have gaps", 0, 0, 0, 0, {}, {}},
      {"no colour table", ReadBmp, Bmp(1, 1, 8, 0, {}, {0, 0, 0, 0}), STRICT, READ_CORRUPT,
       "corrupt: no colour table", 0, 0, 0, 0, {}, {}},
      // The masks after a 40-byte header come before the table: an offset
      // into them is inside the header.
      {"pixel data inside the bit fields", ReadBmp, BmpDataAt(Bmp(1, 1, 16, 3, {}, {0, 0, 0, 0}, 40,
                                                                  Masks({0xF800, 0x07E0, 0x001F})), 14 + 40 + 8),
       STRICT, READ_CORRUPT, "corrupt: pixel data offset 62 inside the header", 0, 0, 0, 0, {}, {}},

      {"zero width", ReadBmp, Bmp(0, 1, 24, 0, {}, {}), STRICT, READ_CORRUPT,
       "image has no pixels (width or height is 0)", 0, 0, 0, 0, {}, {}},
      {"header size 20", ReadBmp, Bmp(1, 1, 24, 0, {}, {0, 0, 0, 0}, 20), STRICT, READ_UNSUPPORTED,
       "unsupported BMP header size: 20 bytes", 0, 0, 0, 0, {}, {}},
      {"cut in the header", ReadBmp, Head(Bmp(1, 1, 24, 0, {}, {}), 30),
       STRICT, READ_TRUNCATED, "truncated: file ends in the header", 0, 0, 0, 0, {}, {}},
      {"a declared giant in 4 bytes", ReadBmp, Bmp(20000, 20000, 24, 0, {}, {0, 0, 0, 0}), KEEP, READ_TOO_LARGE,
       "image too large for its file: 20000 x 20000 pixels declared, 4 bytes of pixel data (more than 1000 pixels "
       "a byte)",
       0, 0, 0, 0, {}, {}},
      {"a blank RLE8 of a million pixels", ReadBmp, Bmp(1024, 1024, 8, 1, TABLE3, {0, 1}), STRICT, READ_OK, "",
       1024, 1024, 1, 8, Bytes(1024 * 1024, 0), PAL3},
      {"over the pixel limit", ReadBmp, Bmp(4, 4, 8, 0, TABLE3, Bytes(16, 0)), {15, false}, READ_TOO_LARGE,
       "image too large: 4 x 4 pixels, limit 15 pixels", 0, 0, 0, 0, {}, {}},
      {"not a BMP", ReadBmp, {'P', '6', ' ', '1'}, STRICT, READ_NOT_THIS_FORMAT, "not a BMP file", 0, 0, 0, 0, {},
       {}},
  };
}

std::vector<Case> TgaCases() {
  // Four pixels, blue first, that read 1, 2, 3 up to 10, 11, 12 once turned to red first. Each
  // sample differs, so the expected order of the pixels shows which way the rows and columns were
  // taken.
  const Bytes bgr4 = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
  // Descriptor bits: the low four count attribute bits, 0x10 is right to left, 0x20 is top row
  // first, 0x40 is interleaving. In the 15-bit row, 0x0843 holds red 2, green 2 and blue 3 of 31,
  // and 3 x 255 / 31 = 24.7 must round to 25. Packet byte 0x82 is a run of 3, and 0x00 is one
  // literal. Colour-mapped images expect a depth that fits the palette, not the file's indices: 1
  // for two entries, 4 for three or four.
  return {
      {"24 bits, bottom-left origin", ReadTga, Tga(2, 2, 2, 24, 0, bgr4), STRICT, READ_OK, "", 2, 2, 3, 24,
       {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}, {}},
      {"24 bits, top-left origin, identification field", ReadTga, Tga(2, 2, 2, 24, 0x20, bgr4, {}, 0, 0, {'x', 'y'}),
       STRICT, READ_OK, "", 2, 2, 3, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},
      {"24 bits, right-to-left", ReadTga, Tga(2, 2, 1, 24, 0x30, {3, 2, 1, 6, 5, 4}), STRICT, READ_OK, "", 2, 1, 3,
       24, {4, 5, 6, 1, 2, 3}, {}},
      {"32 bits with 8 attribute bits", ReadTga, Tga(2, 1, 1, 32, 0x28, {3, 2, 1, 128}), STRICT, READ_OK, "", 1, 1,
       4, 32, {1, 2, 3, 128}, {}},
      {"32 bits, attribute bits all zero", ReadTga, Tga(2, 2, 1, 32, 0x28, {3, 2, 1, 0, 6, 5, 4, 0}), STRICT,
       READ_OK, "", 2, 1, 3, 24, {1, 2, 3, 4, 5, 6}, {}},
      {"32 bits without attribute bits", ReadTga, Tga(2, 1, 1, 32, 0x20, {3, 2, 1, 128}), STRICT, READ_OK, "", 1, 1,
       3, 24, {1, 2, 3}, {}},
      {"16 bits with the attribute bit", ReadTga, Tga(2, 2, 1, 16, 0x21, {0x00, 0xFC, 0x1F, 0x00}), STRICT,
       READ_OK, "", 2, 1, 4, 32, {255, 0, 0, 255, 0, 0, 255, 0}, {}},
      {"15 bits, 5-bit samples rounded", ReadTga, Tga(2, 1, 1, 15, 0x20, {0x43, 0x08}), STRICT, READ_OK, "", 1, 1, 3,
       24, {16, 16, 25}, {}},
      {"grey", ReadTga, Tga(3, 3, 1, 8, 0x20, {0, 128, 255}), STRICT, READ_OK, "", 3, 1, 1, 8, {0, 128, 255}, {}},
      {"grey with alpha", ReadTga, Tga(3, 1, 1, 16, 0x28, {9, 200}), STRICT, READ_OK, "", 1, 1, 4, 32,
       {9, 9, 9, 200}, {}},
      {"colour map from index 2, kept", ReadTga, Tga(1, 3, 1, 8, 0x20, {2, 3, 0}, {3, 2, 1, 6, 5, 4}, 2, 24), STRICT,
       READ_OK, "", 3, 1, 1, 4, {2, 3, 0}, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
      {"32-bit colour map, alpha zero throughout: kept indexed", ReadTga,
       Tga(1, 2, 1, 8, 0x28, {1, 0}, {3, 2, 1, 0, 6, 5, 4, 0}, 0, 32), STRICT, READ_OK, "", 2, 1, 1, 1, {1, 0},
       {1, 2, 3, 4, 5, 6}},
      {"32 bits, alpha zero at the first pixel only", ReadTga, Tga(2, 2, 1, 32, 0x28, {3, 2, 1, 0, 6, 5, 4, 7}),
       STRICT, READ_OK, "", 2, 1, 4, 32, {1, 2, 3, 0, 4, 5, 6, 7}, {}},
      {"colour map with alpha, expanded", ReadTga, Tga(1, 2, 1, 8, 0x28, {1, 0}, {3, 2, 1, 255, 6, 5, 4, 7}, 0, 32),
       STRICT, READ_OK, "", 2, 1, 4, 32, {4, 5, 6, 7, 1, 2, 3, 255}, {}},
      {"colour map of 16-bit indices, expanded", ReadTga, Tga(1, 2, 1, 16, 0x20, {1, 0, 0, 0}, {3, 2, 1, 6, 5, 4}, 0, 24),
       STRICT, READ_OK, "", 2, 1, 3, 24, {4, 5, 6, 1, 2, 3}, {}},
      // Indices past the map: damage, black when kept; below its first entry black.
      {"16-bit index past the map, refused", ReadTga, Tga(1, 2, 1, 16, 0x20, {1, 0, 9, 1}, {3, 2, 1, 6, 5, 4}, 0, 24),
       STRICT, READ_CORRUPT, "corrupt: 1 pixel with an index beyond the colour table's 2 entries (highest index 265)",
       0, 0, 0, 0, {}, {}},
      {"16-bit index past the map, kept black", ReadTga,
       Tga(1, 2, 1, 16, 0x20, {1, 0, 9, 1}, {3, 2, 1, 6, 5, 4}, 0, 24), KEEP, READ_CORRUPT,
       "corrupt: 1 pixel with an index beyond the colour table's 2 entries (highest index 265)", 2, 1, 3, 24,
       {4, 5, 6, 0, 0, 0}, {}},
      {"8-bit index past the map, kept", ReadTga, Tga(1, 3, 1, 8, 0x20, {0, 2, 7}, {3, 2, 1, 6, 5, 4}, 1, 24), KEEP,
       READ_CORRUPT, "corrupt: 1 pixel with an index beyond the colour table's 3 entries (highest index 7)", 3, 1, 1, 4,
       {0, 2, 7}, {0, 0, 0, 1, 2, 3, 4, 5, 6}},
      {"RLE true colour, packets across rows", ReadTga,
       Tga(10, 2, 2, 24, 0x20, {0x82, 3, 2, 1, 0x00, 6, 5, 4}), STRICT, READ_OK, "", 2, 2, 3, 24,
       {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6}, {}},
      {"RLE colour-mapped", ReadTga, Tga(9, 3, 1, 8, 0x20, {0x81, 1, 0x00, 0}, {3, 2, 1, 6, 5, 4}, 0, 24), STRICT,
       READ_OK, "", 3, 1, 1, 1, {1, 1, 0}, {1, 2, 3, 4, 5, 6}},
      {"RLE grey, a run past the end is cut", ReadTga, Tga(11, 2, 1, 8, 0x20, {0xFF, 7}), STRICT, READ_OK, "", 2, 1, 1,
       8, {7, 7}, {}},
      {"rows missing", ReadTga, Tga(2, 2, 2, 24, 0, {3, 2, 1, 6, 5, 4, 9}), KEEP, READ_TRUNCATED,
       "truncated: 1 of 2 rows missing", 2, 2, 3, 24, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, {}},
      {"RLE cut", ReadTga, Tga(10, 2, 2, 24, 0x20, {0x82, 3, 2, 1, 0x01, 6}), STRICT, READ_TRUNCATED,
       "truncated: RLE data ends, 1 of 2 rows missing", 0, 0, 0, 0, {}, {}},
      {"cut in the colour map", ReadTga, Head(Tga(1, 1, 1, 8, 0, {0}, {3, 2, 1, 6, 5, 4}, 0, 24), 22), STRICT,
       READ_TRUNCATED,
       "truncated: file ends in the colour map", 0, 0, 0, 0, {}, {}},
      {"Huffman", ReadTga, Tga(32, 1, 1, 8, 0, {0}), STRICT, READ_UNSUPPORTED,
       "unsupported compression: Huffman (type 32)", 0, 0, 0, 0, {}, {}},
      {"grey of 24 bits", ReadTga, Tga(3, 1, 1, 24, 0, {0, 0, 0}), STRICT, READ_UNSUPPORTED,
       "unsupported depth: 24 bits per pixel (map entries of 0 bits)", 0, 0, 0, 0, {}, {}},
      {"interleaved rows", ReadTga, Tga(3, 1, 1, 8, 0x40, {0}), STRICT, READ_UNSUPPORTED,
       "unsupported interleaving of rows", 0, 0, 0, 0, {}, {}},
      {"a declared giant in 40 RLE bytes", ReadTga, Tga(10, 65535, 65535, 24, 0, Bytes(40, 0xFF)), KEEP,
       READ_TOO_LARGE,
       "image too large for its file: 65535 x 65535 pixels declared, 40 bytes of pixel data (more than 1000 pixels "
       "a byte)",
       0, 0, 0, 0, {}, {}},
      {"not a TGA", ReadTga, Bytes(20, 'a'), STRICT, READ_NOT_THIS_FORMAT, "not a TGA file", 0, 0, 0, 0, {}, {}},
  };
}

// Codes of minimum size 2 are 3 bits wide while the table stays below 8
// entries: 4 is the clear code, 5 the end code, 6 the first entry made.
std::vector<Case> GifCases() {
  // The same bytes as TABLE4, since GIF tables already store red first and no swap is expected.
  const Bytes pal4 = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
  const Bytes local = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  // Literals only (a clear before each keeps the table empty).
  const Bytes six = Codes(3, {4, 0, 4, 1, 4, 2, 4, 3, 4, 0, 4, 1, 5});
  // 160 indices of 0 to 3 that grow the table well past 3-, 4- and 5-bit codes.
  Bytes mixed;
  // A fixed seed and unsigned wraparound give the same 160 indices on every run and platform. Bits
  // 16 and 17 are used because the lowest bits of such a generator repeat after a few steps, which
  // would make the data too regular. The shift binds tighter than the &.
  for (uint32_t i = 0, v = 7; i < 160; i++, v = v * 1103515245u + 12345u) mixed.push_back(static_cast<uint8_t>(v >> 16 & 3));
  Bytes grey;
  // 256 entries of three equal bytes: i / 3 gives 0, 0, 0, 1, 1, 1 and so on up to 255.
  for (int i = 0; i < 768; i++) grey.push_back(static_cast<uint8_t>(i / 3));
  // Names an index that the 4-entry table doesn't have. The row using it expects success with the
  // pixel 0, 0, 0, 0, whereas a transparent index inside the table keeps its colour and gets only
  // an alpha of 0.
  const Bytes gceTransparent7 = {0x21, 0xF9, 4, 1, 0, 0, 7, 0};
  // Interlaced data arrives as 0, 1, 2, 3, 0 for rows 0, 4, 2, 1, 3, which read from the top gives
  // 0, 3, 2, 0, 1. In the row for the code being made, 1 is followed by code 6, the entry that
  // starts with 1 and is still unfinished, so it must mean 1 1. The image inside a larger screen
  // covers only columns 1 and 2 of the lower line, and the other four pixels take the background
  // index 3.
  return {
      {"table grown to 6-bit codes", ReadGif, Gif(160, 1, true, {}, 0, 0, 160, 1, 0, {}, Lzw(2, mixed)), STRICT,
       READ_OK, "", 160, 1, 1, 4, mixed, pal4},
      {"a clear code at 5-bit codes starts again at 3 bits", ReadGif,
       Gif(160, 1, true, {}, 0, 0, 160, 1, 0, {}, Lzw(2, mixed, 30)), STRICT, READ_OK, "", 160, 1, 1, 4, mixed, pal4},
      {"minimum code size 11: 12-bit codes", ReadGif,
       Gif(160, 1, true, {}, 0, 0, 160, 1, 0, {}, Lzw(11, mixed), 0, 11), STRICT, READ_OK, "", 160, 1, 1, 4, mixed,
       pal4},
      {"minimum code size 12", ReadGif, Gif(2, 1, true, {}, 0, 0, 2, 1, 0, {}, Lzw(11, Bytes{0, 1}), 0, 12), STRICT,
       READ_CORRUPT, "corrupt: LZW minimum code size 12", 0, 0, 0, 0, {}, {}},
      {"an index above 255", ReadGif, Gif(2, 1, true, {}, 0, 0, 2, 1, 0, {}, Lzw(9, std::vector<uint32_t>{0, 300}), 0, 9), STRICT,
       READ_CORRUPT, "corrupt: 1 pixel with an index above 255", 0, 0, 0, 0, {}, {}},
      {"an index beyond the table, refused", ReadGif, Gif(3, 1, true, {}, 0, 0, 3, 1, 0, {}, Lzw(3, Bytes{0, 5, 5}), 0, 3),
       STRICT, READ_CORRUPT, "corrupt: 2 pixels with an index beyond the colour table's 4 entries (highest index 5)",
       0, 0, 0, 0, {}, {}},
      {"an index beyond the table, kept", ReadGif, Gif(3, 1, true, {}, 0, 0, 3, 1, 0, {}, Lzw(3, Bytes{0, 5, 5}), 0, 3),
       KEEP, READ_CORRUPT, "corrupt: 2 pixels with an index beyond the colour table's 4 entries (highest index 5)", 3,
       1, 1, 4, {0, 5, 5}, pal4},
      {"a transparent index beyond the table shows no colour", ReadGif,
       Gif(2, 1, true, gceTransparent7, 0, 0, 2, 1, 0, {}, Lzw(3, Bytes{7, 1}), 0, 3), STRICT, READ_OK, "", 2, 1, 4, 32,
       {0, 0, 0, 0, 20, 21, 22, 255}, {}},
      // Neither table: the grey ramp.
      {"no colour table: grey", ReadGif, Gif(2, 1, false, {}, 0, 0, 2, 1, 0, {}, Lzw(2, Bytes{0, 3})), STRICT, READ_OK, "",
       2, 1, 1, 8, {0, 3}, grey},
      {"global table", ReadGif, Gif(3, 2, true, {}, 0, 0, 3, 2, 0, {}, six), STRICT, READ_OK, "", 3, 2, 1, 4,
       {0, 1, 2, 3, 0, 1}, pal4},
      {"local table", ReadGif, Gif(3, 2, true, {}, 0, 0, 3, 2, 0x81, local, six), STRICT, READ_OK, "", 3, 2, 1, 4,
       {0, 1, 2, 3, 0, 1}, local},
      {"the code being made (1, then 1 1)", ReadGif, Gif(3, 1, true, {}, 0, 0, 3, 1, 0, {}, Codes(3, {4, 1, 6, 5})),
       STRICT, READ_OK, "", 3, 1, 1, 4, {1, 1, 1}, pal4},
      // Five rows in pass order 0, 4, 2, 1, 3.
      {"interlaced", ReadGif, Gif(1, 5, true, {}, 0, 0, 1, 5, 0x40, {}, Codes(3, {4, 0, 4, 1, 4, 2, 4, 3, 4, 0, 5})),
       STRICT, READ_OK, "", 1, 5, 1, 4, {0, 3, 2, 0, 1}, pal4},
      {"transparent index: red, green, blue, alpha", ReadGif,
       Gif(3, 1, true, GCE_TRANSPARENT_2, 0, 0, 3, 1, 0, {}, Codes(3, {4, 0, 4, 2, 4, 3, 5})), STRICT, READ_OK,
       "", 3, 1, 4, 32, {10, 11, 12, 255, 30, 31, 32, 0, 40, 41, 42, 255}, {}},
      {"image inside a larger screen", ReadGif, Gif(3, 2, true, {}, 1, 1, 2, 1, 0, {}, Codes(3, {4, 1, 4, 2, 5}), 3),
       STRICT, READ_OK, "", 3, 2, 1, 4, {3, 3, 3, 3, 1, 2}, pal4},
      {"LZW cut, refused", ReadGif, Gif(3, 2, true, {}, 0, 0, 3, 2, 0, {}, Codes(3, {4, 0, 4, 1, 4, 2, 4, 3, 5})),
       STRICT, READ_TRUNCATED, "truncated: LZW data ends, 1 of 2 rows missing", 0, 0, 0, 0, {}, {}},
      {"LZW cut, kept padded", ReadGif, Gif(3, 2, true, {}, 0, 0, 3, 2, 0, {}, Codes(3, {4, 0, 4, 1, 4, 2, 4, 3}, false)),
       KEEP, READ_TRUNCATED, "truncated: LZW data ends, 1 of 2 rows missing", 3, 2, 1, 4, {0, 1, 2, 3, 0, 0}, pal4},
      {"a code beyond the table", ReadGif, Gif(3, 1, true, {}, 0, 0, 3, 1, 0, {}, Codes(3, {4, 1, 7, 5})), KEEP,
       READ_CORRUPT, "corrupt: LZW code 7 beyond the table, 1 of 1 rows missing", 0, 0, 0, 0, {}, {}},
      {"trailer before any image", ReadGif, Bytes({'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}), STRICT,
       READ_CORRUPT, "corrupt: no image before the trailer", 0, 0, 0, 0, {}, {}},
      {"cut before the image", ReadGif, Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE, 3}),
       STRICT, READ_TRUNCATED, "truncated: file ends before the image data", 0, 0, 0, 0, {}, {}},
      {"screen far larger than its data", ReadGif, Gif(65535, 65535, true, {}, 0, 0, 1, 1, 0, {}, Codes(3, {4, 0, 5})),
       STRICT, READ_TOO_LARGE,
       "image too large for its file: 65535 x 65535 pixels declared, 5 bytes of pixel data (more than 4096 pixels "
       "a byte)",
       0, 0, 0, 0, {}, {}},
      {"not a GIF", ReadGif, Bytes({'G', 'I', 'F', '9', '0', 'a'}), STRICT, READ_NOT_THIS_FORMAT, "not a GIF file", 0,
       0, 0, 0, {}, {}},
  };
}

// Runs one row: first its file through the fuzz target of the same format, then the reader itself,
// and compares the outcome with the row. It returns void because ASSERT_NE needs that in order to
// leave the function.
void Check(const Case &c) {
  SCOPED_TRACE(c.name);
  // The target is chosen by comparing function pointers, and whatever is neither ReadBmp nor
  // ReadTga goes to FuzzGif. A fourth reader needs its own branch here.
  ThroughFuzzTarget(c.read == ReadBmp ? FuzzBmp : c.read == ReadTga ? FuzzTga : FuzzGif, c.file, 8);
  Image image;
  ReadResult r = c.read(c.file.data(), static_cast<uint32_t>(c.file.size()), &c.options, &image);
  // ReadSettle takes both the result and the image, and the checks look at what they hold after
  // it, just as read_dump does. They must not move above this call.
  ReadSettle(&r, &image);
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(std::string(r.cause), c.cause);
  // The row expects no image, so a pixel buffer or a padded mark would be an error even if kind
  // and cause are right. ImageFree runs on this path too, so that an image returned by mistake
  // isn't leaked.
  if (!c.width) {
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(r.padded);
    ImageFree(&image);
    return;
  }
  // Stops this row when there are no pixels, since the comparison below reads through the pointer.
  // Only Check is left, and the loop in the test goes on with the next row.
  ASSERT_NE(image.pixels, nullptr);
  // Every damaged image that is kept must be marked padded, even one with all its rows, such as
  // one with an index beyond the colour table.
  EXPECT_EQ(r.padded, c.kind != READ_OK);
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_EQ(image.channels, c.channels);
  EXPECT_EQ(image.sourceDepth, c.depth);
  // Taken from the image and not from the row, so that no more is read than the image says it has.
  // If the sizes differ, the hex strings differ in length and the comparison fails as well.
  size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * static_cast<size_t>(image.channels);
  EXPECT_EQ(Hex(Bytes(image.pixels, image.pixels + n)), Hex(c.pixels));
  // Reads the palette as one run of bytes, three per entry. For true colour the count must be 0,
  // which gives an empty array equal to the row's {}.
  Bytes palette(&image.palette[0][0], &image.palette[0][0] + 3 * image.paletteCount);
  EXPECT_EQ(Hex(palette), Hex(c.palette));
  ImageFree(&image);
}

}  // namespace

// The table returned lives until the loop ends, because the range-for holds on to it, so c stays
// valid throughout Check. Every row is run even after failures, and the trace set in Check names
// the row that failed.
TEST(Readers, Bmp) {
  for (const Case &c : BmpCases()) Check(c);
}
TEST(Readers, Tga) {
  for (const Case &c : TgaCases()) Check(c);
}
TEST(Readers, Gif) {
  for (const Case &c : GifCases()) Check(c);
}
