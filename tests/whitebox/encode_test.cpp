// EncodeRuns on its own: the token table byte for byte, the bounds of what
// it reads and writes, and randomized round trips.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <random>
#include <sstream>
#include <string>

#include "boundary/fileio.h"
#include "sunraster/decode.h"
#include "sunraster/encode.h"
#include "support/memfs.h"
#include "whitebox/adopted_files.h"
#include "support/raster.h"
#include "support/save_host.h"
#include "testkit/tokens.h"

namespace {

// "41 42 256x80 43": hexadecimal bytes, and N x HH for N copies of HH.
Bytes Parse(const std::string &text) {
  Bytes b;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    size_t x = word.find('x');
    size_t count = x == std::string::npos ? 1 : strtoul(word.substr(0, x).c_str(), nullptr, 10);
    std::string hex = x == std::string::npos ? word : word.substr(x + 1);
    b.insert(b.end(), count, (uint8_t)strtoul(hex.c_str(), nullptr, 16));
  }
  return b;
}

Bytes Encode(const Bytes &input) {
  Bytes out(2 * input.size() + 16, 0x5C);
  int32_t n = EncodeRuns(input.data(), (uint32_t)input.size(), out.data());
  // Nothing beyond the returned length is touched.
  for (size_t i = (size_t)n; i < out.size(); ++i)
    if (out[i] != 0x5C) ADD_FAILURE() << "byte " << i << " written beyond the length " << n;
  out.resize((size_t)n);
  return out;
}

TEST(EncodeRuns, TokenTable) {
  const struct {
    const char *input, *output;
  } cases[] = {
      // Worked examples.
      {"41 42 43 44", "41 42 43 44"},
      {"80 41", "80 00 41"},
      {"41 41 42 42", "41 41 80 01 42"},
      {"41 80 80 42", "41 80 01 80 42"},
      {"11 41 41", "11 80 01 41"},
      {"41 41 41 42", "80 02 41 42"},
      {"41 41 41 41 80", "80 03 41 80 00"},
      {"80 80 80", "80 02 80"},
      {"256x41", "80 FF 41"},
      {"257x41 42", "80 FF 41 41 42"},
      {"258x41", "80 FF 41 80 01 41"},
      {"257x80 42", "80 FF 80 80 00 42"},
      {"300x41 42", "80 FF 41 80 2B 41 42"},
      {"511x41", "80 FF 41 80 FE 41"},
      {"512x41", "80 FF 41 80 FF 41"},
      {"513x41", "80 FF 41 80 FF 41 41"},
      {"80 01 80 01 80 01 80 01", "80 00 01 80 00 01 80 00 01 80 00 01"},
      // Edge cases.
      {"257x41", "80 FF 41 41"},
      {"257x80", "80 FF 80 80 00"},
      {"258x41 42", "80 FF 41 80 01 41 42"},  // a split leaves 80 01 v, not v v
      {"513x80", "80 FF 80 80 FF 80 80 00"},
      {"80 80 80 42", "80 02 80 42"},
      {"80 80 42", "80 01 80 42"},              // two 0x80 wherever they stand
      {"42 80 80", "42 80 01 80"},
      {"41 41", "80 01 41"},                    // a last pair takes the token
      {"41 42", "41 42"},
      {"80 80", "80 01 80"},
      {"41", "41"},
      {"80", "80 00"},
      {"", ""},
      {"41 41 41 41 41 41 42 42", "80 05 41 80 01 42"},  // rows of 4 do not matter
      {"8x80 01", "80 07 80 01"},
      {"00 00 01 01 02", "00 00 01 01 02"},
      {"16x7F 80 80 16x7F", "80 0F 7F 80 01 80 80 0F 7F"},
      // Long literal stretches around the bulk scan's 16-byte steps.
      {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 20",
       "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 80 01 20"},
      {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 80 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20",
       "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 80 00 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20"},
      {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0F 11", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0F 11"},
      {"40x33 34", "80 27 33 34"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Hex(Encode(Parse(c.input))), Hex(Parse(c.output)));
  }
}

// The largest output: every second byte an isolated 0x80.
TEST(EncodeRuns, LongestOutput) {
  Bytes input;
  for (int i = 0; i < 8; ++i) input.insert(input.end(), {0x80, 0x01});
  EXPECT_EQ(Encode(input).size(), 24u);
  for (size_t n : {1u, 2u, 3u, 17u, 1000u, 1001u}) {
    Bytes alternating(n);
    for (size_t i = 0; i < n; ++i) alternating[i] = i % 2 ? 0x01 : 0x80;
    EXPECT_EQ(Encode(alternating).size(), (3 * n + 1) / 2) << n;
  }
}

// Input that ends at an inaccessible page: a read past its last byte would
// fault.  Every length up to 80, and long inputs that take the bulk loop,
// at several contents.
TEST(EncodeRuns, ReadsOnlyItsInput) {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  const size_t page = si.dwPageSize, room = 16 * page;
  uint8_t *base = (uint8_t *)VirtualAlloc(nullptr, room + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(base, nullptr);
  DWORD old;
  ASSERT_TRUE(VirtualProtect(base + room, page, PAGE_NOACCESS, &old));
  std::mt19937 rng(7);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
  for (size_t n : {8255u, 8256u, 8257u, 9000u, 20000u, 65536u}) lengths.push_back(n);
  for (int kind = 0; kind < 4; ++kind)
    for (size_t n : lengths) {
      uint8_t *input = base + room - n;
      for (size_t i = 0; i < n; ++i)
        input[i] = kind == 0 ? (uint8_t)i : kind == 1 ? 0x41 : kind == 2 ? 0x80 : (uint8_t)(rng() % 3 + 0x7F);
      Bytes out(2 * n + 1);
      int32_t len = EncodeRuns(input, (uint32_t)n, out.data());
      out.resize((size_t)len);
      Bytes back;
      ASSERT_TRUE(DecodeTokens(out, &back));
      EXPECT_TRUE(back == Bytes(input, input + n)) << "kind " << kind << " n " << n;
    }
  VirtualFree(base, 0, MEM_RELEASE);
}

// Long inputs of many textures, byte for byte against the token rules
// written out plainly: literal stretches, pairs, short and long runs, lone
// and repeated 0x80, around every block boundary and the input's end.
TEST(EncodeRuns, LongInputsMatchTheRules) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 300; ++trial) {
    size_t n = 4000 + rng() % 20000;
    Bytes input(n);
    int maxRun = 1 + (int)(rng() % (trial % 3 == 0 ? 5 : trial % 3 == 1 ? 40 : 700));
    int escChance = (int)(rng() % 30);
    for (size_t i = 0; i < n;) {
      uint8_t v = (int)(rng() % 100) < escChance ? 0x80 : (uint8_t)(rng() % 6 + 0x7D);
      if (rng() % 2) v = (uint8_t)rng();
      size_t run = 1 + rng() % maxRun;
      for (size_t k = 0; k < run && i < n; ++k) input[i++] = v;
    }
    ASSERT_EQ(Hex(Encode(input)), Hex(ReferenceEncode(input))) << "trial " << trial;
  }
}

// Random inputs of many shapes decode back to themselves, within the bound.
TEST(EncodeRuns, RandomRoundTrip) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 3000; ++trial) {
    size_t n = trial < 600 ? (size_t)trial : rng() % (trial < 2900 ? 2000 : 200000);
    int alphabet = 1 + (int)(rng() % 6);  // few values: many runs
    int runChance = (int)(rng() % 100);
    Bytes input(n);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0 && (int)(rng() % 100) < runChance)
        input[i] = input[i - 1];
      else if (alphabet < 6)
        input[i] = (uint8_t)(0x7E + rng() % alphabet);  // around 0x80
      else
        input[i] = (uint8_t)rng();
    }
    Bytes encoded = Encode(input);
    ASSERT_LE(encoded.size(), (3 * n + 1) / 2);
    ASSERT_TRUE(encoded == ReferenceEncode(input)) << "trial " << trial;
    Bytes back;
    ASSERT_TRUE(DecodeTokens(encoded, &back)) << "trial " << trial;
    ASSERT_TRUE(back == input) << "trial " << trial << " n " << n;
  }
}

// The same inputs through the loader's decoder, reading the encoded stream
// from a file in chunks of varying size.
TEST(EncodeRuns, RoundTripThroughTheLoadersDecoder) {
  AdoptedFiles files;
  MemFs &fs = files.fs;
  std::mt19937 rng(99);
  for (int trial = 0; trial < 400; ++trial) {
    size_t n = 2 + 2 * (rng() % (trial < 300 ? 600 : 60000));  // even, as rows are
    Bytes input(n);
    int runChance = (int)(rng() % 100);
    for (size_t i = 0; i < n; ++i)
      input[i] = i > 0 && (int)(rng() % 100) < runChance ? input[i - 1]
                 : rng() % 4 == 0                         ? 0x80
                                                          : (uint8_t)rng();
    fs.files["e"] = Encode(input);
    int32_t h = FileOpen("e", 0, 0x100);
    ASSERT_NE(h, -1);
    Bytes chunk(1 + rng() % 700);
    InputBuffer in = {h, chunk.data(), (uint32_t)chunk.size(), 0};
    InputFill(&in);
    Bytes out(n, 0xEE);
    uint32_t got = DecodeRuns(&in, (uint32_t)fs.files["e"].size(), out.data(), (uint32_t)n);
    FileClose(h);
    ASSERT_EQ(got, n) << "trial " << trial;
    ASSERT_TRUE(out == input) << "trial " << trial;
  }
}

}  // namespace

// Plain bytes in whole 32-byte blocks, then one run to the end: the bulk
// loop's 32-byte stores past its position are covered by later output only
// while it keeps its distance from the end (a run of 2560 bytes is 10
// tokens, 30 bytes).
TEST(EncodeRuns, RunAfterTheLastBulkBlock) {
  for (size_t plain : {32u, 64u, 8224u, 8256u})
    for (size_t run : {1u, 3u, 257u, 1000u, 2560u}) {
      SCOPED_TRACE(testing::Message() << plain << " plain bytes, then a run of " << run);
      Bytes input;
      for (size_t i = 0; i < plain; i++) input.push_back((uint8_t)(1 + i % 0x7E));
      input.insert(input.end(), run, 0xC3);
      ASSERT_TRUE(Encode(input) == ReferenceEncode(input));
    }
}
