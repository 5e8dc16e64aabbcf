// The PNG reader against tiny files built here (correct CRCs, then one
// defect each) and against real files of Pillow and ImageMagick, whose
// pixels as those peers read them are in tests/native/png_reference/.
#include <dirent.h>
#include <string.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>

#include "fuzz/targets.h"
#include "testkit/bytes.h"
#include "tests/native/fuzz_limits.h"
#include "tools/rasconv/readers/netpbm.h"
#include "tools/rasconv/readers/png_image.h"
#include "tools/rasconv/readers/png_reader.h"
#include "tools/rasconv/readers/sample_scale.h"

namespace {

Bytes Chunk(const char *type, const Bytes &body) {
  Bytes c;
  PutBig32(c, static_cast<uint32_t>(body.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), body.begin(), body.end());
  PutBig32(c, static_cast<uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(body.size() + 4))));
  return c;
}

Bytes Header(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
  Bytes b;
  PutBig32(b, w);
  PutBig32(b, h);
  b.insert(b.end(), {depth, colour, 0, 0, interlace});
  return Chunk("IHDR", b);
}

// Level 0 keeps the stream's layout plain: cuts fall on known rows.
Bytes Zlib(const Bytes &raw, int level = 9) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  EXPECT_EQ(compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level), Z_OK);
  z.resize(size);
  return z;
}

const Bytes SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const Bytes IEND = Chunk("IEND", {});

// Rows of `bytes` bytes each, filter type 0, values counting up.
Bytes Rows(uint32_t rows, uint32_t bytes) {
  Bytes raw;
  for (uint32_t y = 0; y < rows; y++) {
    raw.push_back(0);
    for (uint32_t x = 0; x < bytes; x++) raw.push_back(static_cast<uint8_t>(y * 16 + x));
  }
  return raw;
}

Bytes Png(const Bytes &ihdr, const Bytes &raw, const Bytes &extra = {}) {
  return Cat({SIGNATURE, ihdr, extra, Chunk("IDAT", Zlib(raw)), IEND});
}

// A 4 x 3 grey file: the base of the damage table.
Bytes Grey() { return Png(Header(4, 3, 8, 0), Rows(3, 4)); }

struct Read {
  bool ok;
  Image image;
  PngTransparency t;
  ReadResult r;
  explicit Read(const Bytes &b, ReadOptions o = {0, false}) {
    ThroughFuzzTarget(FuzzPng, b, 0);
    r = ReadPng(b.data(), static_cast<uint32_t>(b.size()), &o, &image, &t);
    ReadSettle(&r, &image);
    ok = r.kind == READ_OK;
  }
  ~Read() { ImageFree(&image); }
  Bytes Pixels() const {
    size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * static_cast<size_t>(image.channels);
    return image.pixels ? Bytes(image.pixels, image.pixels + n) : Bytes();
  }
};

// The offset of the n-th (from 0) chunk's body.
size_t Body(const Bytes &png, int n) {
  size_t at = 8;
  for (int i = 0; i < n; i++) at += 12 + Big32(png.data() + at);
  return at + 8;
}

Bytes Flip(Bytes b, size_t at) {
  b[at] ^= 0x10;
  return b;
}

// The zlib stream's last byte changed and the chunk's CRC made right again:
// only the check value disagrees.
Bytes BadAdler() {
  Bytes z = Zlib(Rows(3, 4));
  z.back() ^= 1;
  return Cat({SIGNATURE, Header(4, 3, 8, 0), Chunk("IDAT", z), IEND});
}

// IDAT data stored (not compressed), cut after `keep` bytes; `close` puts
// a sound IDAT CRC and IEND back, as a careless repair would.
Bytes Cut(const Bytes &ihdr, const Bytes &raw, size_t keep, bool close) {
  Bytes z = Zlib(raw, 0);
  z.resize(keep);
  Bytes head = Cat({SIGNATURE, ihdr});
  if (close) return Cat({head, Chunk("IDAT", z), IEND});
  Bytes idat = Chunk("IDAT", Zlib(raw, 0));
  return Cat({head, Bytes(idat.begin(), idat.begin() + 8 + static_cast<long>(keep))});
}

struct Case {
  const char *name;
  Bytes file;
  ReadKind kind;
  const char *cause;
};

TEST(PngReader, RefusesDamageNamingIt) {
  Bytes grey = Grey();
  Bytes z = Zlib(Rows(3, 4));
  Bytes twoIdat = Cat({SIGNATURE, Header(4, 3, 8, 0), Chunk("IDAT", Bytes(z.begin(), z.begin() + 5)),
                       Chunk("IDAT", Bytes(z.begin() + 5, z.end())), IEND});
  Bytes palette = Png(Header(2, 1, 8, 3), Rows(1, 2), Cat({Chunk("PLTE", Repeat(9, 6)), Chunk("tRNS", {1})}));
  Bytes text = Png(Header(4, 3, 8, 0), Rows(3, 4), Chunk("tEXt", {'a', 0, 'b'}));
  Bytes badBlock = Zlib(Rows(3, 4));
  badBlock[2] = 0x07;  // block type 3: invalid
  Bytes badFilter = Rows(3, 4);
  badFilter[5] = 5;  // second row's filter type
  Bytes longer = Cat({SIGNATURE, Header(4, 2, 8, 0), Chunk("IDAT", Zlib(Rows(3, 4))), IEND});
  const Case cases[] = {
      {"IHDR CRC", Flip(grey, 8 + 8 + 3), READ_CORRUPT, "corrupt: CRC of IHDR chunk 1"},
      {"IDAT CRC (flipped byte)", Flip(grey, Body(grey, 1) + 4), READ_CORRUPT, "corrupt: CRC of IDAT chunk 1"},
      {"second IDAT CRC", Flip(twoIdat, Body(twoIdat, 2)), READ_CORRUPT, "corrupt: CRC of IDAT chunk 2"},
      {"PLTE CRC", Flip(palette, Body(palette, 1)), READ_CORRUPT, "corrupt: CRC of PLTE chunk 1"},
      {"tRNS CRC", Flip(palette, Body(palette, 2)), READ_CORRUPT, "corrupt: CRC of tRNS chunk 1"},
      {"tEXt CRC", Flip(text, Body(text, 1) + 1), READ_CORRUPT, "corrupt: CRC of tEXt chunk 1"},
      {"IEND CRC", Flip(grey, grey.size() - 1), READ_CORRUPT, "corrupt: CRC of IEND chunk 1"},
      {"adler", BadAdler(), READ_CORRUPT, "corrupt: IDAT data check"},
      {"deflate", Cat({SIGNATURE, Header(4, 3, 8, 0), Chunk("IDAT", badBlock), IEND}), READ_CORRUPT,
       "corrupt: IDAT deflate data (invalid block type), 3 of 3 rows missing"},
      {"filter type", Png(Header(4, 3, 8, 0), badFilter), READ_CORRUPT,
       "corrupt: filter type 5 in row 2, 2 of 3 rows missing"},
      {"more data than rows", longer, READ_CORRUPT, "corrupt: IDAT data longer than the image"},
      {"cut IDAT", Cut(Header(4, 3, 8, 0), Rows(3, 4), 2 + 5 + 5 + 2, false), READ_TRUNCATED, "truncated: 2 of 3 rows missing"},
      {"cut IDAT, IEND put back", Cut(Header(4, 3, 8, 0), Rows(3, 4), 2 + 5 + 10, true), READ_TRUNCATED, "truncated: 1 of 3 rows missing"},
      {"no check value", Cut(Header(4, 3, 8, 0), Rows(3, 4), 2 + 5 + 15, true), READ_TRUNCATED,
       "truncated: IDAT data ends before its check value"},
      // 4 x 4 in passes 1, 4, 5, 6 and 7: rows of 2, 2, 3, 3, 3, 5, 5 bytes.
      {"cut interlaced", Cut(Header(4, 4, 8, 0, 1), Bytes(23, 0), 2 + 5 + 8, false), READ_TRUNCATED,
       "truncated: interlaced (rows of all 7 passes), 4 of 7 rows missing"},
      {"no IEND", Bytes(grey.begin(), grey.end() - 12), READ_TRUNCATED, "truncated: file ends before IEND"},
      {"cut after IDAT", Bytes(text.begin(), text.end() - 2), READ_TRUNCATED,
       "truncated: file ends inside IEND chunk 1"},
      {"no IDAT", Cat({SIGNATURE, Header(4, 3, 8, 0)}), READ_TRUNCATED, "truncated: 3 of 3 rows missing"},
      {"3-bit", Png(Header(4, 3, 3, 0), Rows(3, 2)), READ_UNSUPPORTED, "unsupported PNG bit depth 3"},
      {"colour type 5", Png(Header(4, 3, 8, 5), Rows(3, 4)), READ_UNSUPPORTED, "unsupported PNG colour type 5"},
      {"16-bit indexed", Png(Header(4, 3, 16, 3), Rows(3, 8)), READ_UNSUPPORTED,
       "unsupported PNG bit depth 16 for colour type 3"},
      {"2-bit colour", Png(Header(4, 3, 2, 2), Rows(3, 3)), READ_UNSUPPORTED,
       "unsupported PNG bit depth 2 for colour type 2"},
      {"interlace 2", Png(Header(4, 3, 8, 0, 2), Rows(3, 4)), READ_UNSUPPORTED,
       "unsupported PNG interlace method 2"},
      {"critical chunk", Png(Header(4, 3, 8, 0), Rows(3, 4), Chunk("ABCD", {})), READ_UNSUPPORTED,
       "unsupported PNG critical chunk ABCD"},
      {"no PLTE", Png(Header(4, 3, 8, 3), Rows(3, 4)), READ_CORRUPT, "corrupt: no PLTE chunk before IDAT"},
      {"IHDR not first", Cat({SIGNATURE, Chunk("tEXt", {}), Header(4, 3, 8, 0), Chunk("IDAT", Zlib(Rows(3, 4))), IEND}),
       READ_CORRUPT, "corrupt: first chunk is not IHDR"},
      {"IDAT not consecutive",
       Cat({SIGNATURE, Header(4, 3, 8, 0), Chunk("IDAT", {}), Chunk("tEXt", {}), Chunk("IDAT", Zlib(Rows(3, 4))), IEND}),
       READ_CORRUPT, "corrupt: IDAT chunks not consecutive"},
      {"width 0", Png(Header(0, 3, 8, 0), Rows(3, 0)), READ_CORRUPT, "corrupt: IHDR size 0 x 3"},
      {"not PNG", Bytes(grey.begin() + 1, grey.end()), READ_NOT_THIS_FORMAT, "not a PNG file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Read r(c.file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.r.kind, c.kind);
    EXPECT_STREQ(r.r.cause, c.cause);
    EXPECT_EQ(r.image.pixels, nullptr);
  }
}

TEST(PngReader, KeepsDamagedRowsOnlyWhenAsked) {
  Bytes cut = Cut(Header(4, 3, 8, 0), Rows(3, 4), 2 + 5 + 10, true);
  Read kept(cut, {0, true});
  EXPECT_FALSE(kept.ok);
  EXPECT_TRUE(kept.r.padded);
  EXPECT_EQ(kept.r.rowsMissing, 1u);
  EXPECT_EQ(kept.r.rows, 3u);
  EXPECT_EQ(kept.Pixels(), Cat({Bytes{0, 1, 2, 3, 16, 17, 18, 19}, Bytes(4, 0)}));
  // Nothing decoded: nothing to keep.
  Read none(Cut(Header(4, 3, 8, 0), Rows(3, 4), 2 + 5 + 2, true), {0, true});
  EXPECT_FALSE(none.r.padded);
  EXPECT_EQ(none.image.pixels, nullptr);
}

TEST(PngReader, RefusesBombsBeforeAllocating) {
  // 40000 x 30000 grey whose IDAT holds two rows: the whole stream is 100-odd bytes.
  Bytes two = Zlib(Bytes(2 * 40001, 0));
  Bytes bomb = Cat({SIGNATURE, Header(40000, 30000, 8, 0), Chunk("IDAT", two), IEND});
  Read r(bomb, {0, true});
  EXPECT_EQ(r.r.kind, READ_TOO_LARGE);
  char want[160];
  snprintf(want, sizeof want,
           "image too large for its file: 40000 x 30000 pixels declared, %u bytes of pixel data (more than 1032 "
           "pixels a byte)",
           static_cast<unsigned>(two.size()));
  EXPECT_STREQ(r.r.cause, want);
  // The same, cut before IEND: truncated, its rows counted without a pixel buffer.
  Bytes cut(bomb.begin(), bomb.end() - 12);
  Read t(cut, {0, true});
  EXPECT_EQ(t.r.kind, READ_TRUNCATED);
  EXPECT_STREQ(t.r.cause, "truncated: 29998 of 30000 rows missing");
  EXPECT_EQ(t.image.pixels, nullptr);
  // The caller's pixel limit, whatever the data.
  Read l(Png(Header(100000, 100000, 8, 0), Rows(1, 4)), {1u << 28, false});
  EXPECT_EQ(l.r.kind, READ_TOO_LARGE);
  EXPECT_STREQ(l.r.cause, "image too large: 100000 x 100000 pixels, limit 268435456 pixels");
  // A sound file at deflate's best ratio passes: 2000 x 1000 grey of zeros.
  Read z(Png(Header(2000, 1000, 8, 0), Bytes(1000 * 2001, 0)));
  EXPECT_TRUE(z.ok) << z.r.cause;
}

TEST(PngReader, KeepsPaletteIndicesAndTransparency) {
  // Two PLTE entries, indices 0 to 3 (2 bits): those past the PLTE stay.
  Read p(Png(Header(4, 1, 2, 3), {0, 0x1B}, Cat({Chunk("PLTE", {1, 2, 3, 4, 5, 6}), Chunk("tRNS", {0, 200, 7})})));
  ASSERT_TRUE(p.ok) << p.r.cause;
  EXPECT_EQ(p.Pixels(), (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(p.image.paletteCount, 2);
  EXPECT_EQ(Bytes(p.image.palette[1], p.image.palette[1] + 3), (Bytes{4, 5, 6}));
  EXPECT_EQ(p.image.sourceDepth, 4);
  EXPECT_EQ(p.t.paletteAlphaCount, 3);
  EXPECT_EQ(Bytes(p.t.paletteAlpha, p.t.paletteAlpha + 3), (Bytes{0, 200, 7}));
  // Grey key of a 2-bit file scaled as its pixels are; colour key of a 16-bit file rounded.
  Read g(Png(Header(4, 1, 2, 0), {0, 0x1B}, Chunk("tRNS", {0, 2})));
  ASSERT_TRUE(g.ok) << g.r.cause;
  EXPECT_EQ(g.Pixels(), (Bytes{0, 85, 170, 255}));
  EXPECT_TRUE(g.t.hasKey);
  EXPECT_EQ(g.t.key[0], 170);
  Read c(Png(Header(1, 1, 16, 2), {0, 1, 0, 2, 0, 3, 0}, Chunk("tRNS", {1, 0, 2, 0, 0xFF, 0xFF})));
  ASSERT_TRUE(c.ok) << c.r.cause;
  EXPECT_EQ(Bytes(c.t.key, c.t.key + 3), (Bytes{1, 2, 255}));
  EXPECT_EQ(c.Pixels(), (Bytes{1, 2, 3}));
}

TEST(PngReader, GivesEachLayoutItsChannels) {
  struct Layout {
    const char *name;
    Bytes file;
    int32_t channels, sourceDepth;
    Bytes pixels;
  } layouts[] = {
      {"grey + alpha", Png(Header(2, 1, 8, 4), {0, 10, 20, 30, 40}), 2, 32, {10, 20, 30, 40}},
      {"grey + alpha 16", Png(Header(1, 1, 16, 4), {0, 0x80, 0x80, 0xFF, 0x00}), 2, 32, {128, 254}},
      {"1-bit", Png(Header(3, 1, 1, 0), {0, 0xA0}), 1, 1, {255, 0, 255}},
      {"4-bit", Png(Header(2, 1, 4, 0), {0, 0x1F}), 1, 4, {17, 255}},
      {"colour", Png(Header(1, 1, 8, 2), {0, 1, 2, 3}), 3, 24, {1, 2, 3}},
      {"colour + alpha", Png(Header(1, 1, 8, 6), {0, 1, 2, 3, 4}), 4, 32, {1, 2, 3, 4}},
      // Filters 1 to 4 over rows of two 3-byte pixels.
      {"filters", Png(Header(2, 4, 8, 2), {1, 10, 20, 30, 1, 1, 1, 2, 5, 5, 5, 0, 0, 0, 3, 2, 2, 2, 1, 1, 1,
                                           4, 1, 1, 1, 1, 1, 1}),
       3, 24, {10, 20, 30, 11, 21, 31, 15, 25, 35, 11, 21, 31, 9, 14, 19, 11, 18, 26, 10, 15, 20, 12, 19, 27}},
  };
  for (const Layout &l : layouts) {
    SCOPED_TRACE(l.name);
    Read r(l.file);
    ASSERT_TRUE(r.ok) << r.r.cause;
    EXPECT_EQ(r.image.channels, l.channels);
    EXPECT_EQ(r.image.sourceDepth, l.sourceDepth);
    EXPECT_EQ(r.Pixels(), l.pixels);
  }
}

// 16-bit samples round to nearest, exactly as a 16-bit PGM of the same values.
TEST(PngReader, Rounds16BitSamplesAsNetpbm) {
  const uint16_t values[] = {0, 128, 129, 257, 0x7F80, 0x8080, 65406, 65407, 65535};
  Bytes row = {0}, pgm;
  for (char ch : std::string("P5 9 1 65535\n")) pgm.push_back(static_cast<uint8_t>(ch));
  for (uint16_t v : values) {
    row.insert(row.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    pgm.insert(pgm.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
  Read png(Png(Header(9, 1, 16, 0), row));
  ASSERT_TRUE(png.ok) << png.r.cause;
  Image netpbm;
  const ReadOptions plain = {0, false};
  ASSERT_EQ(ReadNetpbm(pgm.data(), static_cast<uint32_t>(pgm.size()), &plain, &netpbm).kind, READ_OK);
  EXPECT_EQ(png.Pixels(), Bytes(netpbm.pixels, netpbm.pixels + 9));
  EXPECT_EQ(png.Pixels(), (Bytes{0, 0, 1, 1, 127, 128, 254, 255, 255}));
  ImageFree(&netpbm);
}

// The check value guards the whole stream: no option keeps a mismatch.
TEST(PngReader, RefusesABadCheckValueEvenWhenKept) {
  Read kept(BadAdler(), {0, true});
  EXPECT_EQ(kept.r.kind, READ_CORRUPT);
  EXPECT_STREQ(kept.r.cause, "corrupt: IDAT data check");
  EXPECT_FALSE(kept.r.padded);
  EXPECT_EQ(kept.image.pixels, nullptr);
}

// Paeth's ties: a when pa equals pb or pc, b when pb equals pc.  (pa equal
// to pb with a and b apart needs c halfway between them, and then pc is 0:
// a tie there never decides anything.)  Each 2 x 2 grey image has one tie
// at its last pixel: a = 3, b = 0, c = 1 (pa = pc), then a = 0, b = 3, c = 1
// (pb = pc); the filtered byte 10 is added to the predictor.
TEST(PngReader, BreaksPaethTiesAsTheFormatSays) {
  struct Tie {
    const char *name;
    Bytes raw;
    Bytes pixels;
  } ties[] = {
      // Row 0 unfiltered [1, 0]; row 1 Paeth: x 0 predicts b = 1 (raw 2 gives 3), x 1 predicts a = 3.
      {"pa = pc", {0, 1, 0, 4, 2, 10}, {1, 0, 3, 13}},
      // Row 0 [1, 3]; row 1: x 0 predicts 1 (raw 255 gives 0), x 1 predicts b = 3.
      {"pb = pc", {0, 1, 3, 4, 255, 10}, {1, 3, 0, 13}},
  };
  for (const Tie &t : ties) {
    SCOPED_TRACE(t.name);
    Read r(Png(Header(2, 2, 8, 0), t.raw));
    ASSERT_TRUE(r.ok) << r.r.cause;
    EXPECT_EQ(r.Pixels(), t.pixels);
  }
}

// Adam7 with every row Up-filtered (each pass's first row against zeros,
// as the format says): a pass that starts from the last pass's rows
// decodes wrong.  The filter is applied here, pass by pass.
TEST(PngReader, StartsEachInterlacePassFromZeros) {
  const uint32_t w = 9, h = 9;
  Bytes image;
  for (uint32_t i = 0; i < w * h; i++) image.push_back(static_cast<uint8_t>(i * 37 + 11));
  static const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
  static const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
  Bytes raw;
  for (int p = 0; p < 7; p++) {
    Bytes prior;
    for (uint32_t y = y0[p]; y < h; y += dy[p]) {
      Bytes row;
      for (uint32_t x = x0[p]; x < w; x += dx[p]) row.push_back(image[y * w + x]);
      if (row.empty()) break;
      if (prior.empty()) prior.assign(row.size(), 0);
      raw.push_back(2);
      for (size_t i = 0; i < row.size(); i++) raw.push_back(static_cast<uint8_t>(row[i] - prior[i]));
      prior = row;
    }
  }
  Read r(Png(Header(w, h, 8, 0, 1), raw));
  ASSERT_TRUE(r.ok) << r.r.cause;
  EXPECT_EQ(Hex(r.Pixels()), Hex(image));
}

// tRNS holds at most one entry per palette entry: 256 of 256 is sound.
TEST(PngReader, TakesATransparencyEntryForEveryPaletteEntry) {
  Bytes full = Png(Header(2, 1, 8, 3), {0, 0, 255}, Cat({Chunk("PLTE", Repeat(7, 768)), Chunk("tRNS", Repeat(9, 256))}));
  Read r(full);
  ASSERT_TRUE(r.ok) << r.r.cause;
  EXPECT_EQ(r.t.paletteAlphaCount, 256);
  Read over(Png(Header(2, 1, 8, 3), {0, 0, 255}, Cat({Chunk("PLTE", Repeat(7, 768)), Chunk("tRNS", Repeat(9, 257))})));
  EXPECT_EQ(over.r.kind, READ_CORRUPT);
  EXPECT_STREQ(over.r.cause, "corrupt: tRNS of 257 entries");
}

// Indices past the PLTE are damage for the converter: refused, or kept
// (indices as they are, for black map entries) with --keep-damaged.
TEST(PngReader, NamesIndicesBeyondThePaletteAsDamage) {
  Bytes file = Png(Header(4, 1, 2, 3), {0, 0x1B}, Chunk("PLTE", {1, 2, 3, 4, 5, 6}));
  const char *cause = "corrupt: 2 pixels with an index beyond the colour table's 2 entries (highest index 3)";
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    ReadOptions o = {0, keep};
    Image image;
    ReadResult r = ReadPngImage(file.data(), static_cast<uint32_t>(file.size()), &o, &image);
    ReadSettle(&r, &image);
    EXPECT_EQ(r.kind, READ_CORRUPT);
    EXPECT_STREQ(r.cause, cause);
    EXPECT_EQ(r.padded, keep);
    if (keep) {
      ASSERT_NE(image.pixels, nullptr);
      EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), (Bytes{0, 1, 2, 3}));
      EXPECT_EQ(image.paletteCount, 2);
    } else {
      EXPECT_EQ(image.pixels, nullptr);
    }
    ImageFree(&image);
  }
}

// Real files: the pixels and palette that Pillow (or ImageMagick) reads.
TEST(PngReader, MatchesPeersOnRealFiles) {
  std::string dir = std::string(NATIVE_TEST_DIR) + "/png_reference";
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int files = 0;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.substr(name.size() - 4) != ".pix") continue;
    SCOPED_TRACE(name);
    files++;
    Bytes want = FileBytes(dir + "/" + name);
    int w = 0, h = 0, ch = 0, entries = 0, used = 0;
    ASSERT_EQ(sscanf(reinterpret_cast<const char *>(want.data()), "%d %d %d %d\n%n", &w, &h, &ch, &entries, &used), 4);
    Read r(FileBytes(std::string(FUZZ_DIR) + "/corpus/png/" + name.substr(0, name.size() - 4) + ".png"));
    ASSERT_TRUE(r.ok) << r.r.cause;
    EXPECT_EQ(r.image.width, w);
    EXPECT_EQ(r.image.height, h);
    EXPECT_EQ(r.image.channels, ch);
    EXPECT_EQ(r.image.paletteCount, entries);
    const uint8_t *entry = reinterpret_cast<const uint8_t *>(r.image.palette);
    Bytes palette(entry, entry + 3 * entries);
    EXPECT_EQ(palette, Bytes(want.begin() + used, want.begin() + used + 3 * entries));
    EXPECT_EQ(r.Pixels(), Bytes(want.begin() + used + 3 * entries, want.end()));
  }
  closedir(d);
  EXPECT_GE(files, 10);
}

}  // namespace
