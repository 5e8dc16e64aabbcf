// The JPEG check against real files of Pillow (sound, and cut at several
// places) and tiny files built here: one Huffman code per table, so that a
// block of an 8 x 8 grey image is two bits of data.
#include <dirent.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/bytes.h"
#include "tools/rasconv/readers/jpeg_check.h"

namespace {

Bytes Segment(uint8_t marker, const Bytes &body) {
  size_t n = body.size() + 2;
  return Cat({Bytes{0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, body});
}

const Bytes SOI = {0xFF, 0xD8}, EOI = {0xFF, 0xD9};

// A frame of `count` components, each sampled 1 x 1.
Bytes Frame(uint8_t marker, uint8_t precision, uint16_t w, uint16_t h, uint8_t count = 1) {
  Bytes b = {precision, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
             static_cast<uint8_t>(w), count};
  for (uint8_t i = 1; i <= count; i++) b.insert(b.end(), {i, 0x11, 0});
  return Segment(marker, b);
}

// DC table 0 and AC table 0, each one code "0": DC difference 0, end of block.
Bytes Tables() {
  Bytes one = Cat({Bytes{1}, Bytes(15, 0), Bytes{0}});
  return Segment(0xC4, Cat({Bytes{0x00}, one, Bytes{0x10}, one}));
}

Bytes Scan(uint8_t component = 1) { return Segment(0xDA, {1, component, 0x00, 0, 63, 0}); }

// 16 x 8 grey: two blocks, "00" each; `data` follows the scan header.
Bytes Grey(const Bytes &data, const Bytes &extra = {}) {
  return Cat({SOI, Frame(0xC0, 8, 16, 8), Tables(), extra, Scan(), data, EOI});
}

const Bytes DRI1 = Segment(0xDD, {0, 1});

bool Check(const Bytes &b, ReadResult *r, uint64_t maxPixels = 0) {
  ReadOptions o = {maxPixels, false};
  *r = CheckJpeg(b.data(), static_cast<uint32_t>(b.size()), &o);
  return r->kind == READ_OK;
}

TEST(JpegCheck, NamesWhatItRefuses) {
  Bytes grey = Grey({0x0F});
  struct Case {
    const char *name;
    Bytes file;
    ReadKind kind;
    const char *cause;
  } cases[] = {
      {"one block of two", Grey({0x3F}), READ_TRUNCATED, "truncated: scan 1 ends after 1 of 2 MCUs"},
      {"restart missing", Grey({0x3F, 0x3F}, DRI1), READ_TRUNCATED, "truncated: scan 1 ends after 1 of 2 MCUs"},
      {"restart out of order", Grey({0x3F, 0xFF, 0xD1, 0x3F}, DRI1), READ_TRUNCATED,
       "truncated: scan 1 ends after 1 of 2 MCUs"},
      {"no EOI", Cat({SOI, Frame(0xC0, 8, 16, 8), Tables(), Scan(), Bytes{0x0F}}), READ_TRUNCATED,
       "truncated: file ends in scan 1"},
      {"cut segment", Bytes(grey.begin(), grey.begin() + 12), READ_TRUNCATED,
       "truncated: file ends in the segment of marker C0"},
      {"component without scan", Cat({SOI, Frame(0xC0, 8, 8, 8, 3), Tables(), Scan(1), Bytes{0x3F}, EOI}),
       READ_TRUNCATED, "truncated: component 2 has no scan"},
      {"progressive without DC", Cat({SOI, Frame(0xC2, 8, 8, 8), Tables(), Segment(0xDA, {1, 1, 0x00, 1, 63, 0}),
                                      Bytes{0x7F}, EOI}),
       READ_TRUNCATED, "truncated: component 1 has no first DC scan"},
      {"lossless", Cat({SOI, Frame(0xC3, 8, 16, 8), EOI}), READ_UNSUPPORTED, "unsupported JPEG: lossless"},
      {"arithmetic", Cat({SOI, Frame(0xC9, 8, 16, 8), EOI}), READ_UNSUPPORTED, "unsupported JPEG: arithmetic coding"},
      {"hierarchical", Cat({SOI, Frame(0xC5, 8, 16, 8), EOI}), READ_UNSUPPORTED, "unsupported JPEG: hierarchical"},
      {"12-bit", Cat({SOI, Frame(0xC1, 12, 16, 8), EOI}), READ_UNSUPPORTED, "unsupported JPEG: 12-bit samples"},
      {"bad code", Grey({0x3F, 0xFF, 0x00, 0xFF, 0x00}), READ_CORRUPT, "corrupt: Huffman data of scan 1"},
      {"undefined table", Cat({SOI, Frame(0xC0, 8, 16, 8), Scan(), Bytes{0x0F}, EOI}), READ_CORRUPT,
       "corrupt: scan 1 uses an undefined Huffman table"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r;
    EXPECT_FALSE(Check(c.file, &r));
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_STREQ(r.cause, c.cause);
  }
  ReadResult r;
  EXPECT_TRUE(Check(Grey({0x0F}), &r)) << r.cause;
  EXPECT_TRUE(Check(Grey({0x3F, 0xFF, 0xD0, 0x3F}, DRI1), &r)) << r.cause;
  EXPECT_FALSE(Check(Grey({0x0F}), &r, 100));
  EXPECT_STREQ(r.cause, "image too large: 16 x 8 pixels, limit 100 pixels");
  // Declared far beyond what its bytes could code, refused before its scan is walked.
  Bytes bomb = Cat({SOI, Frame(0xC0, 8, 65535, 65535), Tables(), Scan(), Bytes{0x0F}, EOI});
  EXPECT_FALSE(Check(bomb, &r));
  EXPECT_EQ(r.kind, READ_TOO_LARGE);
  char want[160];
  snprintf(want, sizeof want,
           "image too large for its file: 65535 x 65535 pixels declared, %u bytes of pixel data (more than 512 "
           "pixels a byte)",
           static_cast<unsigned>(bomb.size()));
  EXPECT_STREQ(r.cause, want);
}

// Real files pass; cut anywhere after their first scan begins, they are
// truncated, and with an EOI put back still refused.
TEST(JpegCheck, RealFilesPassAndTheirCutsDoNot) {
  std::string dir = std::string(FUZZ_DIR) + "/corpus/jpeg_check";
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int files = 0;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    SCOPED_TRACE(e->d_name);
    Bytes jpeg = FileBytes(dir + "/" + e->d_name);
    ReadResult r;
    ASSERT_TRUE(Check(jpeg, &r)) << r.cause;
    files++;
    size_t scan = 0;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) scan++;
    for (size_t keep = scan + 16; keep < jpeg.size() - 2; keep += 7) {
      SCOPED_TRACE(keep);
      Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<long>(keep));
      EXPECT_FALSE(Check(cut, &r));
      EXPECT_EQ(r.kind, READ_TRUNCATED) << r.cause;
      // An EOI put back inside a segment makes it a corrupt one.
      EXPECT_FALSE(Check(Cat({cut, EOI}), &r));
      EXPECT_TRUE(r.kind == READ_TRUNCATED || r.kind == READ_CORRUPT) << r.cause;
    }
  }
  closedir(d);
  EXPECT_GE(files, 5);
}

}  // namespace
