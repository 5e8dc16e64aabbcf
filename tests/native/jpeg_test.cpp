// The JPEG reader over libjpeg-turbo on tiny files built here: one Huffman
// code per table, so that a block of a grey image whose coefficients are
// all zero is two bits of data ("0" for a DC difference of 0, "0" for the
// end of the block), and a progressive AC scan one bit a block.  Each
// outcome is the exact result; files the reader keeps are held to djpeg's
// pixels (tests/interop/jpeg.py holds rasconv.exe to djpeg on files of
// Debian's cjpeg and jpegtran).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/bytes.h"
#include "tools/rasconv/readers/jpeg.h"
#include "tools/rasconv/readers/jpeg_library.h"

namespace {

Bytes Segment(uint8_t marker, const Bytes &body) {
  size_t n = body.size() + 2;
  return Cat({Bytes{0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, body});
}

const Bytes SOI = {0xFF, 0xD8}, EOI = {0xFF, 0xD9};

// A frame of `count` components, each sampled 1 x 1, quantization table 0.
Bytes Frame(uint8_t marker, uint8_t precision, uint16_t w, uint16_t h, uint8_t count = 1) {
  Bytes b = {precision, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
             static_cast<uint8_t>(w), count};
  for (uint8_t i = 1; i <= count; i++) b.insert(b.end(), {i, 0x11, 0});
  return Segment(marker, b);
}

// Quantization table 0 of ones; DC table 0 and AC table 0, each one code
// "0": DC difference 0, end of block.
Bytes Tables() {
  Bytes one = Cat({Bytes{1}, Bytes(15, 0), Bytes{0}});
  return Cat({Segment(0xDB, Cat({Bytes{0}, Bytes(64, 1)})), Segment(0xC4, Cat({Bytes{0x00}, one, Bytes{0x10}, one}))});
}

// A scan of the given components (ids), spectral selection and approximation.
Bytes Scan(Bytes ids, uint8_t ss = 0, uint8_t se = 63, uint8_t a = 0) {
  Bytes b = {static_cast<uint8_t>(ids.size())};
  for (uint8_t id : ids) b.insert(b.end(), {id, 0x00});
  b.insert(b.end(), {ss, se, a});
  return Segment(0xDA, b);
}

// A baseline grey image; `data` follows the scan header.
Bytes Grey(uint16_t w, uint16_t h, const Bytes &data, const Bytes &extra = {}) {
  return Cat({SOI, Frame(0xC0, 8, w, h), Tables(), extra, Scan({1}), data, EOI});
}

const Bytes DRI1 = Segment(0xDD, {0, 1});

ReadResult Read(const Bytes &b, Image *image, uint64_t maxPixels = 0, bool keep = false) {
  ReadOptions o = {maxPixels, keep};
  ReadResult r = ReadJpeg(b.data(), static_cast<uint32_t>(b.size()), &o, image);
  ReadSettle(&r, image);
  return r;
}

ReadResult Read(const Bytes &b, uint64_t maxPixels = 0) {
  Image image;
  ReadResult r = Read(b, &image, maxPixels);
  ImageFree(&image);
  return r;
}

// djpeg's pixels of the file (PPM or PGM, its default output), red-green-
// blue or grey; empty when it writes none.
Bytes Djpeg(const Bytes &file) {
  char in[] = "/tmp/rasconv-jpeg-XXXXXX";
  int fd = mkstemp(in);
  if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) return {};
  close(fd);
  std::string command = std::string("djpeg -pnm ") + in + " 2>/dev/null";
  Bytes out;
  if (FILE *p = popen(command.c_str(), "r")) {
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.insert(out.end(), buffer, buffer + n);
    pclose(p);
  }
  unlink(in);
  // "P6\nW H\n255\n": the pixels follow the third line.
  size_t lines = 0, at = 0;
  while (at < out.size() && lines < 3) lines += out[at++] == '\n';
  return Bytes(out.begin() + static_cast<long>(at), out.end());
}

TEST(Jpeg, NamesWhatItRefusesAndTheDamage) {
  const Bytes sound = Grey(16, 8, {0x0F});
  struct Case {
    const char *name;
    Bytes file;
    ReadKind kind;
    const char *cause;
  } cases[] = {
      // Three block rows, two blocks coded: the row before the damage counts as missing too.
      {"data ends", Grey(8, 24, {0x0F}), READ_TRUNCATED, "truncated: premature end of data segment, 16 of 24 rows missing"},
      // Whole data but no EOI: the library reads a few bytes ahead of the
      // blocks it decodes, so that the end is met in the first block row.
      {"no EOI", Cat({SOI, Frame(0xC0, 8, 8, 24), Tables(), Scan({1}), Bytes{0x03}}), READ_TRUNCATED,
       "truncated: premature end of JPEG file, 24 of 24 rows missing"},
      {"restart missing", Grey(16, 8, {0x3F, 0x3F}, DRI1), READ_CORRUPT,
       "corrupt: found marker 0xd9 instead of RST0, 8 of 8 rows missing"},
      {"bad code", Grey(8, 16, {0x3F, 0xFF, 0x00, 0xFF, 0x00}), READ_CORRUPT,
       "corrupt: bad Huffman code, 16 of 16 rows missing"},
      // What the library read ahead is not counted.
      {"junk before EOI", Grey(16, 8, Cat({Bytes{0x0F}, Bytes(40, 1)})), READ_CORRUPT,
       "corrupt: 37 extraneous bytes before marker 0xd9, 0 of 8 rows missing"},
      {"cut segment", Bytes(sound.begin(), sound.begin() + 12), READ_TRUNCATED,
       "truncated: premature end of JPEG file"},
      {"component without scan", Cat({SOI, Frame(0xC0, 8, 8, 8, 3), Tables(), Scan({1}), Bytes{0x3F}, EOI}),
       READ_TRUNCATED, "truncated: component 2 has no scan, 8 of 8 rows missing"},
      {"progressive without DC", Cat({SOI, Frame(0xC2, 8, 8, 8), Tables(), Scan({1}, 1, 63), Bytes{0x7F}, EOI}),
       READ_CORRUPT, "corrupt: inconsistent progression sequence for component 0 coefficient 0, 8 of 8 rows missing"},
      {"lossless", Cat({SOI, Frame(0xC3, 8, 16, 8), EOI}), READ_UNSUPPORTED, "unsupported JPEG: lossless"},
      {"hierarchical", Cat({SOI, Frame(0xC5, 8, 16, 8), EOI}), READ_UNSUPPORTED, "unsupported JPEG: hierarchical"},
      {"12-bit", Cat({SOI, Frame(0xC1, 12, 16, 8), Tables(), Scan({1}), Bytes{0x0F}, EOI}), READ_UNSUPPORTED, "unsupported JPEG: 12-bit samples"},
      {"DNL", Cat({SOI, Frame(0xC0, 8, 16, 0), EOI}), READ_UNSUPPORTED,
       "unsupported JPEG: height given after the scan (DNL)"},
      {"two components", Cat({SOI, Frame(0xC0, 8, 8, 8, 2), Tables(), Scan({1, 2}), Bytes{0x0F}, EOI}),
       READ_UNSUPPORTED, "unsupported JPEG: 2 components"},
      {"no image", Cat({SOI, Tables(), EOI}), READ_CORRUPT, "corrupt: JPEG datastream contains no image"},
      {"bad length", Cat({SOI, Bytes{0xFF, 0xDB, 0x00, 0x01}, EOI}), READ_CORRUPT, "corrupt: bogus marker length"},
      {"not a JPEG", Bytes{0xFF, 0xD8, 0x00}, READ_NOT_THIS_FORMAT, "not a JPEG file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = Read(c.file);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_STREQ(r.cause, c.cause);
  }
  ReadResult r = Read(Grey(16, 8, {0x0F}));
  EXPECT_EQ(r.kind, READ_OK) << r.cause;
  r = Read(Grey(16, 8, {0x3F, 0xFF, 0xD0, 0x3F}, DRI1));
  EXPECT_EQ(r.kind, READ_OK) << r.cause;
  r = Read(Grey(16, 8, {0x0F}), 100);
  EXPECT_STREQ(r.cause, "image too large: 16 x 8 pixels, limit 100 pixels");
  r = Read(Grey(16, 8, {0x0F}), 128);
  EXPECT_EQ(r.kind, READ_OK) << r.cause;
}

// Declared far beyond what its bytes could code: refused before anything
// is decoded, unless arithmetic coding, whose coder can spend far less than
// a bit on a block (then only the pixel limit holds).
TEST(Jpeg, RatioOfPixelsToBytes) {
  Bytes bomb = Cat({SOI, Frame(0xC0, 8, 65500, 65500), Tables(), Scan({1}), Bytes{0x0F}, EOI});
  ReadResult r = Read(bomb);
  EXPECT_EQ(r.kind, READ_TOO_LARGE);
  char want[160];
  snprintf(want, sizeof want,
           "image too large for its file: 65500 x 65500 pixels declared, %u bytes of pixel data (more than 512 "
           "pixels a byte)",
           static_cast<unsigned>(bomb.size()));
  EXPECT_STREQ(r.cause, want);
  Bytes arithmetic = Cat({SOI, Frame(0xC9, 8, 2048, 1024), Tables(), Scan({1}), Bytes{0x00}, EOI});
  r = Read(arithmetic);
  EXPECT_NE(r.kind, READ_TOO_LARGE) << r.cause;
  r = Read(arithmetic, 1u << 20);
  EXPECT_STREQ(r.cause, "image too large: 2048 x 1024 pixels, limit 1048576 pixels");
}

// A progressive 8 x 8 grey file: a first DC scan, then the given scans,
// each one bit of data.
Bytes Progressive(std::initializer_list<Bytes> scans) {
  Bytes b = Cat({SOI, Frame(0xC2, 8, 8, 8), Tables(), Scan({1}, 0, 0, 0), Bytes{0x3F}});
  for (const Bytes &s : scans) b = Cat({b, s, Bytes{0x7F}});
  return Cat({b, EOI});
}

// Scans that never bring a coefficient to full precision are what a file
// cut between scans, with an EOI put back, looks like: damage, though no
// row lacks its data.
TEST(Jpeg, ProgressiveScansMustCompleteEveryCoefficient) {
  struct Case {
    const char *name;
    Bytes file;
    const char *cause;  // "": read whole
  } cases[] = {
      {"all", Progressive({Scan({1}, 1, 63)}), ""},
      {"in two bands", Progressive({Scan({1}, 1, 5), Scan({1}, 6, 63)}), ""},
      {"DC alone", Progressive({}),
       "truncated: the scans of component 1 end before coefficient 1 is complete, 0 of 8 rows missing"},
      {"63 never", Progressive({Scan({1}, 1, 62)}),
       "truncated: the scans of component 1 end before coefficient 63 is complete, 0 of 8 rows missing"},
      {"no refinement", Progressive({Scan({1}, 1, 63, 0x01)}),
       "truncated: the scans of component 1 end before coefficient 1 is complete, 0 of 8 rows missing"},
      {"refined", Progressive({Scan({1}, 1, 63, 0x01), Scan({1}, 1, 63, 0x10)}), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    ReadResult r = Read(c.file, &image, 0, true);
    EXPECT_STREQ(r.cause, c.cause);
    EXPECT_EQ(r.kind, c.cause[0] ? READ_TRUNCATED : READ_OK);
    // Kept with --keep-damaged, as djpeg shows it.
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 64), Djpeg(c.file));
    ImageFree(&image);
  }
}

TEST(Jpeg, ScansAreCountedToTheLimit) {
  Bytes within = Cat({SOI, Frame(0xC2, 8, 8, 8), Tables(), Scan({1}, 0, 0, 0), Bytes{0x3F}});
  for (int i = 1; i < JPEG_MAX_SCANS; i++) within = Cat({within, Scan({1}, 1, 63), Bytes{0x7F}});
  EXPECT_EQ(Read(Cat({within, EOI})).kind, READ_OK);
  ReadResult r = Read(Cat({within, Scan({1}, 1, 63), Bytes{0x7F}, EOI}));
  EXPECT_EQ(r.kind, READ_UNSUPPORTED);
  EXPECT_STREQ(r.cause, "unsupported JPEG: more than 1000 scans");
}

// An Adobe marker: version 100, flags, transform (0: none, 2: YCCK).
Bytes Adobe(uint8_t transform) {
  return Segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
}

// Four components of DC differences `dc` (categories of the one code: 0
// gives 128 everywhere): CMYK and YCCK, made red-green-blue as djpeg does.
TEST(Jpeg, CmykAndYcckAsDjpegWritesThem) {
  // A DC table whose codes "0", "10" and "110" are the categories 0, 4 and 8.
  Bytes dc = Cat({Bytes{0x00, 1, 1, 1}, Bytes(13, 0), Bytes{0, 4, 8}});
  Bytes ac = Cat({Bytes{0x10, 1}, Bytes(15, 0), Bytes{0}});
  Bytes tables = Cat({Segment(0xDB, Cat({Bytes{0}, Bytes(64, 1)})), Segment(0xC4, Cat({dc, ac}))});
  // Per component: DC code, difference bits, end of block: +200 and -56
  // (category 8), +10 (category 4), 0; then bits of one to the byte's end.
  const Bytes data = {0xD9, 0x0D, 0x8E, 0xA8, 0x7F};
  for (int transform : {0, 2}) {
    SCOPED_TRACE(transform);
    Bytes file = Cat({SOI, Adobe(static_cast<uint8_t>(transform)), Frame(0xC0, 8, 8, 8, 4), tables, Scan({1, 2, 3, 4}), data, EOI});
    Image image;
    ReadResult r = Read(file, &image);
    ASSERT_EQ(r.kind, READ_OK) << r.cause;
    EXPECT_EQ(image.channels, 3);
    Bytes want = Djpeg(file);
    ASSERT_EQ(want.size(), 192u);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 192), want);
    ImageFree(&image);
  }
}

}  // namespace
