// The rule that places a 32-bit pixel's pad byte, on tables of pixels fed
// whole, in every two pieces, byte by byte and as runs; and the analyser's
// pad-last defect, by the data and as --pad says.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/rasconv/analyse/analyse.h"
#include "tools/rasconv/analyse/pad_place.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct Case {
  const char *what;
  Bytes pixels;  // stored bytes, four a pixel
  bool last;
};

// The stored bytes of pixels given as (first, second, third, fourth).
const Case CASES[] = {
    {"no pixel", {}, false},
    {"one pixel", {9, 1, 2, 0}, false},
    {"pad first, zero", {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9}, false},
    {"pad first, alpha", {0, 1, 2, 3, 80, 4, 5, 6, 255, 7, 8, 9}, false},
    {"pad last, zero", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, true},
    {"pad last, not zero", {1, 2, 3, 7, 4, 5, 6, 7}, true},
    {"both constant", {0, 1, 2, 5, 0, 3, 4, 5}, false},
    {"neither constant", {0, 1, 2, 3, 4, 5, 6, 7}, false},
    {"first varies only in the last pixel", {1, 2, 3, 0, 1, 4, 5, 0, 2, 6, 7, 0}, true},
    {"last varies only in the last pixel", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 1}, false},
    {"a part of a pixel after the last", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8}, true},
    {"that part's pad-first byte counts", {0, 2, 3, 1, 0, 5, 6, 1, 8}, true},
};

bool Whole(const Bytes &b) {
  PadScan s;
  PadScanStart(&s);
  PadScanBytes(&s, b.data(), b.size());
  return PadScanLast(&s);
}

TEST(PadPlace, RuleOnPixelsFedWhole) {
  for (const Case &c : CASES) EXPECT_EQ(Whole(c.pixels), c.last) << c.what;
}

// Rows arrive in pieces of any length: the answer is the same.
TEST(PadPlace, SameAnswerInAnyPieces) {
  for (const Case &c : CASES) {
    for (size_t cut = 0; cut <= c.pixels.size(); cut++) {
      PadScan s;
      PadScanStart(&s);
      PadScanBytes(&s, c.pixels.data(), cut);
      PadScanBytes(&s, c.pixels.data() + cut, c.pixels.size() - cut);
      EXPECT_EQ(PadScanLast(&s), c.last) << c.what << ", cut at " << cut;
    }
    PadScan s;
    PadScanStart(&s);
    for (uint8_t b : c.pixels) PadScanBytes(&s, &b, 1);
    EXPECT_EQ(PadScanLast(&s), c.last) << c.what << ", byte by byte";
    EXPECT_EQ(s.bytes, c.pixels.size()) << c.what;
  }
}

// Runs of every length from every place within a pixel, mixed with single
// bytes, give what their bytes one by one give.
TEST(PadPlace, RunsAsTheirBytes) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int last = 0, first = 0;
  for (int trial = 0; trial < 2000; trial++) {
    PadScan runs;
    PadScanStart(&runs);
    Bytes bytes;
    for (int piece = 0, pieces = 1 + static_cast<int>(next(6)); piece < pieces; piece++) {
      uint8_t value = static_cast<uint8_t>(next(3));
      uint32_t length = 1 + next(piece % 2 ? 3 : 11);
      PadScanRun(&runs, value, length);
      bytes.insert(bytes.end(), length, value);
    }
    EXPECT_EQ(PadScanLast(&runs), Whole(bytes)) << "trial " << trial;
    EXPECT_EQ(runs.bytes, bytes.size());
    (Whole(bytes) ? last : first)++;
  }
  EXPECT_GT(last, 50);  // both answers are met
  EXPECT_GT(first, 50);
}

TEST(PadPlace, ChoiceAndNote) {
  EXPECT_TRUE(PadLastChosen(PAD_BY_DATA, true));
  EXPECT_FALSE(PadLastChosen(PAD_BY_DATA, false));
  EXPECT_FALSE(PadLastChosen(PAD_SAID_FIRST, true));
  EXPECT_TRUE(PadLastChosen(PAD_SAID_LAST, false));
  struct Note {
    bool last, rgb, said;
    const char *text;
  } notes[] = {
      {true, false, false, "pad byte last: read as blue, green, red, pad"},
      {true, true, false, "pad byte last: read as red, green, blue, pad"},
      {true, false, true, "pad byte last, as --pad asks: read as blue, green, red, pad"},
      {false, false, true, "pad byte first, as --pad asks: read as pad, blue, green, red"},
      {false, true, true, "pad byte first, as --pad asks: read as pad, red, green, blue"},
  };
  for (const Note &n : notes) {
    char text[100];
    PadNote(text, sizeof text, n.last, n.rgb, n.said);
    EXPECT_STREQ(text, n.text);
  }
}

// A Sun raster file of `depth` bits, `w` x `h`, of the given type, with
// `data` after the header.
Bytes File(uint32_t w, uint32_t h, uint32_t depth, uint32_t type, const Bytes &data) {
  const uint32_t fields[8] = {0x59A66A95u, w, h, depth, static_cast<uint32_t>(data.size()), type, 0, 0};
  Bytes f;
  for (uint32_t v : fields)
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(v >> shift));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

Analysis Analyse(const Bytes &file, PadChoice choice) {
  Analysis a;
  AnalyseRaster(file.data(), static_cast<uint32_t>(file.size()), &a);
  AnalysisTakePad(&a, choice);
  return a;
}

TEST(PadPlace, AnalyserNamesPadLast) {
  const Bytes padLast = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  const Bytes padFirst = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
  // padLast byte-encoded, then a run across two pixels: 0 0 0 0 | 0 1 2 0.
  const Bytes runs = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0x80, 4, 0, 1, 2, 0};
  const Bytes runsAlpha = {0, 1, 2, 3, 0x80, 2, 9, 8};  // 0 1 2 3 9 9 9 8: the last place varies
  struct FileCase {
    const char *what;
    Bytes file;
    PadChoice choice;
    bool byData, found;
    const char *detail;
  } cases[] = {
      {"standard, pad last", File(3, 1, 32, 1, padLast), PAD_BY_DATA, true, true,
       "pad byte last: read as blue, green, red, pad"},
      {"RGB type, pad last", File(1, 3, 32, 3, padLast), PAD_BY_DATA, true, true,
       "pad byte last: read as red, green, blue, pad"},
      {"byte-encoded, pad last", File(5, 1, 32, 2, runs), PAD_BY_DATA, true, true,
       "pad byte last: read as blue, green, red, pad"},
      {"byte-encoded, last place varies", File(2, 1, 32, 2, runsAlpha), PAD_BY_DATA, false, false, ""},
      {"pad first", File(3, 1, 32, 1, padFirst), PAD_BY_DATA, false, false, ""},
      {"pad last, --pad first", File(3, 1, 32, 1, padLast), PAD_SAID_FIRST, true, false, ""},
      {"pad first, --pad last", File(3, 1, 32, 1, padFirst), PAD_SAID_LAST, false, true,
       "pad byte last, as --pad asks: read as blue, green, red, pad"},
      {"24 bits, --pad last", File(4, 1, 24, 1, padLast), PAD_SAID_LAST, false, false, ""},
      // The rows present decide; the truncation is named besides.
      {"pad last, truncated", File(3, 2, 32, 1, padLast), PAD_BY_DATA, true, true,
       "pad byte last: read as blue, green, red, pad"},
  };
  for (const FileCase &c : cases) {
    Analysis a = Analyse(c.file, c.choice);
    const Defect &d = a.defects[DEFECT_PAD_LAST];
    EXPECT_EQ(a.padLastByData, c.byData) << c.what;
    EXPECT_EQ(a.padLast, c.found) << c.what;
    EXPECT_EQ(d.found, c.found) << c.what;
    EXPECT_STREQ(d.detail, c.detail) << c.what;
    uint32_t found = 0;
    for (const Defect &each : a.defects) found += each.found;
    EXPECT_EQ(a.defectCount, found) << c.what;
  }
  EXPECT_STREQ(DefectName(DEFECT_PAD_LAST), "pad-last");
  EXPECT_EQ(DefectCountUnit(DEFECT_PAD_LAST), nullptr);
}

}  // namespace
