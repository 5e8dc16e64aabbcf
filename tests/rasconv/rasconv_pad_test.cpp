// 32-bit files with the pad byte first or last, through the real plug-in:
// decode reads each as its writer meant (or as --pad says) and names a pad
// read last; check names it, repair writes it pad first, info --json says
// which.  The files are written here, from the pixels they stand for.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "tests/rasconv/redirect.h"
#include "tools/rasconv/commands/commands.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A pixel as meant: its colour and what its writer put in the pad byte.
struct Pixel {
  uint8_t red, green, blue, pad;
};

enum Layout { STANDARD, RGB_TYPE, BYTE_ENCODED };

// A Sun raster file of the pixels, `w` wide, the pad byte first or last.
Bytes Write(Layout layout, bool padLast, int w, const std::vector<Pixel> &pixels) {
  Bytes data;
  for (const Pixel &p : pixels) {
    const uint8_t colour[3] = {layout == RGB_TYPE ? p.red : p.blue, p.green, layout == RGB_TYPE ? p.blue : p.red};
    if (!padLast) data.push_back(p.pad);
    data.insert(data.end(), colour, colour + 3);
    if (padLast) data.push_back(p.pad);
  }
  if (layout == BYTE_ENCODED) {  // every byte a literal, 0x80 escaped
    Bytes encoded;
    for (uint8_t b : data) {
      encoded.push_back(b);
      if (b == 0x80) encoded.push_back(0);
    }
    data = encoded;
  }
  const uint32_t type = layout == STANDARD ? 1 : layout == RGB_TYPE ? 3 : 2;
  const uint32_t h = static_cast<uint32_t>(pixels.size()) / static_cast<uint32_t>(w);
  const uint32_t fields[8] = {0x59A66A95u, static_cast<uint32_t>(w), h, 32, static_cast<uint32_t>(data.size()),
                              type, 0, 0};
  Bytes f;
  for (uint32_t v : fields)
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(v >> shift));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

void Save(const char *name, const Bytes &bytes) {
  FILE *f = fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::string Read(const char *name) {
  std::string text;
  FILE *f = fopen(name, "rb");
  for (int c; f && (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
  if (f) fclose(f);
  return text;
}

// The red, green, blue and alpha of the pixels.
std::string Rgba(const std::vector<Pixel> &pixels) {
  std::string s;
  for (const Pixel &p : pixels) s += {static_cast<char>(p.red), static_cast<char>(p.green),
                                       static_cast<char>(p.blue), static_cast<char>(p.pad)};
  return s;
}

// Six pixels in 3 x 2, of every colour varying; the pad as given.
std::vector<Pixel> Six(const uint8_t pads[6]) {
  const uint8_t c[6][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {15, 25, 35}, {45, 55, 65}, {200, 210, 220}};
  std::vector<Pixel> p;
  for (int i = 0; i < 6; i++) p.push_back({c[i][0], c[i][1], c[i][2], pads[i]});
  return p;
}

const uint8_t ZERO[6] = {0, 0, 0, 0, 0, 0};
const uint8_t ALPHA[6] = {0, 40, 80, 120, 160, 255};

// The last place of the file holds the same byte everywhere: red in the
// standard type, blue in the RGB type.
std::vector<Pixel> ConstantLast(Layout layout, const uint8_t pads[6]) {
  std::vector<Pixel> p = Six(pads);
  for (Pixel &x : p) (layout == RGB_TYPE ? x.blue : x.red) = 9;
  return p;
}

class RasconvPadTest : public ::testing::Test {
 protected:
  ScratchDir scratch;  // the files of this run alone, whatever else runs beside it
  PluginHost host;
  CommandOptions o;

  void SetUp() override {
    Outcome started = PluginHostStart(&host);
    ASSERT_TRUE(OutcomeDone(started)) << started.file;
    memset(&o, 0, sizeof o);
    o.threads = 1;
    o.maxPixels = DEFAULT_MAX_PIXELS;
  }
  void TearDown() override { HostFilesEnd(&host.files); }

  // The command's outcome, standard output and standard error.
  Outcome Run(CommandFn command, const char *in, const char *out, std::string *stdoutText, std::string *stderrText) {
    Redirect toOut(stdout, "pad_test.out");
    Redirect toErr(stderr, "pad_test.err");
    Outcome outcome = command(&host, in, out, &o);
    *stdoutText = toOut.Text();
    *stderrText = toErr.Text();
    return outcome;
  }

  // decode --alpha to PAM: the pixels as red, green, blue, alpha.
  std::string Decode(const char *in, std::string *note, Outcome *outcome) {
    std::string out;
    o.alpha = true;
    *outcome = Run(CommandDecode, in, "pad_test.pam", &out, note);
    std::string pam = Read("pad_test.pam");
    size_t end = pam.find("ENDHDR\n");
    return end == std::string::npos ? pam : pam.substr(end + 7);
  }
};

const char LAST_BGR[] = "pad byte last: read as blue, green, red, pad";
const char LAST_RGB[] = "pad byte last: read as red, green, blue, pad";

TEST_F(RasconvPadTest, EachFileDecodedAsMeantWithItsNote) {
  const Pixel one[1] = {{3, 2, 1, 9}};
  struct Case {
    const char *what;
    Layout layout;
    bool padLast;  // as written
    std::vector<Pixel> pixels;
    PadChoice choice;
    const char *note;  // after "rasconv: FILE: "; null: none
  } cases[] = {
      {"pad first, zero", STANDARD, false, Six(ZERO), PAD_BY_DATA, nullptr},
      {"pad first, zero, RGB", RGB_TYPE, false, Six(ZERO), PAD_BY_DATA, nullptr},
      {"pad first, alpha", STANDARD, false, Six(ALPHA), PAD_BY_DATA, nullptr},
      {"pad first, alpha, RGB", RGB_TYPE, false, Six(ALPHA), PAD_BY_DATA, nullptr},
      {"pad last, zero", STANDARD, true, Six(ZERO), PAD_BY_DATA, LAST_BGR},
      {"pad last, zero, RGB", RGB_TYPE, true, Six(ZERO), PAD_BY_DATA, LAST_RGB},
      {"pad last, zero, byte-encoded", BYTE_ENCODED, true, Six(ZERO), PAD_BY_DATA, LAST_BGR},
      {"both constant", STANDARD, false, ConstantLast(STANDARD, ZERO), PAD_BY_DATA, nullptr},
      {"both constant, RGB", RGB_TYPE, false, ConstantLast(RGB_TYPE, ZERO), PAD_BY_DATA, nullptr},
      {"one pixel", STANDARD, false, {one, one + 1}, PAD_BY_DATA, nullptr},
      {"one pixel, RGB", RGB_TYPE, false, {one, one + 1}, PAD_BY_DATA, nullptr},
      // The case the rule cannot tell: alpha first and the last colour
      // constant; --pad first reads it as meant.
      {"alpha first, last constant, --pad first", STANDARD, false, ConstantLast(STANDARD, ALPHA), PAD_SAID_FIRST,
       "pad byte first, as --pad asks: read as pad, blue, green, red"},
      // Alpha last: both places vary, so the rule reads it pad first.
      {"alpha last, --pad last", STANDARD, true, Six(ALPHA), PAD_SAID_LAST,
       "pad byte last, as --pad asks: read as blue, green, red, pad"},
      {"alpha last, --pad last, RGB", RGB_TYPE, true, Six(ALPHA), PAD_SAID_LAST,
       "pad byte last, as --pad asks: read as red, green, blue, pad"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int w = c.pixels.size() == 1 ? 1 : 3;
    Save("pad_test.ras", Write(c.layout, c.padLast, w, c.pixels));
    o.pad = c.choice;
    std::string note;
    Outcome outcome;
    EXPECT_EQ(Decode("pad_test.ras", &note, &outcome), Rgba(c.pixels));
    EXPECT_EQ(outcome.cause, CAUSE_NONE);
    EXPECT_FALSE(outcome.damaged);
    EXPECT_EQ(note, c.note ? std::string("rasconv: pad_test.ras: ") + c.note + "\n" : "");
  }
}

// The rule's one blind spot, as documented: alpha first with the last
// colour constant is read pad last.
TEST_F(RasconvPadTest, AlphaFirstWithTheLastColourConstantLooksPadLast) {
  Save("pad_test.ras", Write(STANDARD, false, 3, ConstantLast(STANDARD, ALPHA)));
  std::string note;
  Outcome outcome;
  std::string got = Decode("pad_test.ras", &note, &outcome);
  EXPECT_NE(got, Rgba(ConstantLast(STANDARD, ALPHA)));
  EXPECT_EQ(note, std::string("rasconv: pad_test.ras: ") + LAST_BGR + "\n");
}

TEST_F(RasconvPadTest, CheckNamesPadLastAndRepairWritesItPadFirst) {
  struct Case {
    Layout layout;
    const char *note;
    const char *typeChange;  // repair's line for the type, or null
  } cases[] = {
      {STANDARD, LAST_BGR, nullptr},
      {RGB_TYPE, LAST_RGB, "changed ras_type from 3 (RGB) to 1 (standard); pixels stored blue first"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.note);
    const std::vector<Pixel> pixels = Six(ZERO);
    Save("pad_test.ras", Write(c.layout, true, 3, pixels));
    std::string out, err;
    o.pad = PAD_BY_DATA;
    EXPECT_EQ(Run(CommandCheck, "pad_test.ras", nullptr, &out, &err).cause, CAUSE_DEFECTS_FOUND);
    EXPECT_EQ(out, std::string("pad_test.ras: pad-last: ") + c.note + "\n");
    o.json = true;
    Run(CommandCheck, "pad_test.ras", nullptr, &out, &err);
    EXPECT_EQ(out, std::string("{\"file\":\"pad_test.ras\",\"clean\":false,\"defects\":[{\"defect\":\"pad-last\","
                               "\"detail\":\"") + c.note + "\"}]}\n");
    o.json = false;
    o.pad = PAD_SAID_FIRST;  // as every reader took it before: nothing to say
    EXPECT_EQ(Run(CommandCheck, "pad_test.ras", nullptr, &out, &err).cause, CAUSE_NONE);
    EXPECT_EQ(out, "");

    o.pad = PAD_BY_DATA;
    EXPECT_EQ(Run(CommandRepair, "pad_test.ras", "pad_fixed.ras", &out, &err).cause, CAUSE_NONE);
    std::string said = std::string("rasconv: pad_test.ras: fixed pad-last: ") + c.note + "; pixels written pad first\n";
    if (c.typeChange) said += std::string("rasconv: pad_test.ras: ") + c.typeChange + "\n";
    EXPECT_EQ(err, said);
    Bytes expected = Write(STANDARD, false, 3, pixels);
    EXPECT_EQ(Read("pad_fixed.ras"), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(Run(CommandCheck, "pad_fixed.ras", nullptr, &out, &err).cause, CAUSE_NONE);
    std::string note;
    Outcome outcome;
    EXPECT_EQ(Decode("pad_fixed.ras", &note, &outcome), Rgba(pixels));
    EXPECT_EQ(note, "");
  }
}

// Repair takes --pad too: alpha written last, moved first with its values.
TEST_F(RasconvPadTest, RepairAsPadSays) {
  Save("pad_test.ras", Write(STANDARD, true, 3, Six(ALPHA)));
  o.pad = PAD_SAID_LAST;
  std::string out, err;
  EXPECT_EQ(Run(CommandRepair, "pad_test.ras", "pad_fixed.ras", &out, &err).cause, CAUSE_NONE);
  EXPECT_EQ(err, std::string("rasconv: pad_test.ras: fixed pad-last: pad byte last, as --pad asks: read as blue, "
                             "green, red, pad; pixels written pad first\n"));
  Bytes expected = Write(STANDARD, false, 3, Six(ALPHA));
  EXPECT_EQ(Read("pad_fixed.ras"), std::string(expected.begin(), expected.end()));
}

TEST_F(RasconvPadTest, InfoJsonSaysWhichLayout) {
  struct Case {
    Bytes file;
    const char *pad;  // the key's value; null: no key
  } cases[] = {
      {Write(STANDARD, true, 3, Six(ZERO)), "last"},
      {Write(BYTE_ENCODED, true, 3, Six(ZERO)), "last"},
      {Write(RGB_TYPE, false, 3, Six(ALPHA)), "first"},
  };
  o.json = true;
  for (const Case &c : cases) {
    Save("pad_test.ras", c.file);
    std::string out, err;
    EXPECT_EQ(Run(CommandInfo, "pad_test.ras", nullptr, &out, &err).cause, CAUSE_NONE);
    EXPECT_NE(out.find(std::string(",\"compression\":\"") + (c.file[23] == 2 ? "Run Length" : "None") +
                       "\",\"pad\":\"" + c.pad + "\"}\n"),
              std::string::npos)
        << out;
  }
  // Of another depth: no key, as before.
  Bytes grey = Write(STANDARD, true, 3, Six(ZERO));
  grey[15] = 8;
  Save("pad_test.ras", grey);
  std::string out, err;
  Run(CommandInfo, "pad_test.ras", nullptr, &out, &err);
  EXPECT_EQ(out.find("\"pad\""), std::string::npos) << out;
}

}  // namespace
