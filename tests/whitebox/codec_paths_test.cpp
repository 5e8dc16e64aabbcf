// The encoder and the decoder on both paths: the same bytes out of the same
// input, for random inputs of many shapes (runs, 0x80 bytes, every length
// near the scans' step sizes, streams cut inside a token, buffers too small).
#include <gtest/gtest.h>
#include <windows.h>

#include <random>

#include "boundary/fileio.h"
#include "sunraster/codec_path.h"
#include "sunraster/decode.h"
#include "sunraster/encode.h"
#include "support/memfs.h"
#include "whitebox/adopted_files.h"

namespace {

// Each byte repeats its predecessor with probability `runChance` percent; failing that it is 0x80
// with `escapeChance` percent, else a value from 0..3 or from the full range. Both chances are
// drawn once per call, so one input is mostly runs and another mostly literals.
Bytes Shaped(std::mt19937 &rng, size_t n) {
  int runChance = (int)(rng() % 100), escapeChance = (int)(rng() % 40);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = i > 0 && (int)(rng() % 100) < runChance ? b[i - 1]
           : (int)(rng() % 100) < escapeChance     ? 0x80
                                                   : (uint8_t)(rng() % (rng() % 2 ? 4 : 256));
  return b;
}

Bytes EncodeOn(CodecPath path, const Bytes &input) {
  // Confirms the switch took effect; otherwise both sides of a comparison could come from the same
  // path.
  EXPECT_EQ(UseCodecPath(path), path);
  // Room for the worst case: a lone 0x80 becomes 80 00, two bytes for one.
  Bytes out(2 * input.size() + 1, 0x5C);
  out.resize((size_t)EncodeRuns(input.data(), (uint32_t)input.size(), out.data()));
  return out;
}

struct Decoded {
  uint32_t count;
  Bytes out;
  // Compares the whole buffer, so a stray write past `count` on one path shows up against the 0xEE
  // filler.
  bool operator==(const Decoded &o) const { return count == o.count && out == o.out; }
};

Decoded DecodeOn(CodecPath path, MemFs &fs, const Bytes &stream, uint32_t chunk, uint32_t capacity) {
  EXPECT_EQ(UseCodecPath(path), path);
  fs.files["s"] = stream;
  int32_t h = FileOpen("s", 0, 0x100);
  Bytes buffer(chunk);
  InputBuffer in = {h, buffer.data(), chunk, 0};
  // The first chunk must be loaded before decoding starts.
  InputFill(&in);
  Decoded d = {0, Bytes(capacity, 0xEE)};
  d.count = DecodeRuns(&in, (uint32_t)stream.size(), d.out.data(), capacity);
  FileClose(h);
  return d;
}

class CodecPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProcessorHasSse2()) GTEST_SKIP() << "no SSE2 on this processor";
  }
  // The chosen path outlasts the call that set it.
  void TearDown() override { UseCodecPath(CODEC_PATH_PORTABLE); }
};

TEST_F(CodecPaths, EncoderGivesTheSameBytes) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 4000; ++trial) {
    // Trials 0 to 699 take each length once; the last 50 may reach 99999 bytes.
    size_t n = trial < 700 ? (size_t)trial : rng() % (trial < 3950 ? 3000 : 100000);
    Bytes input = Shaped(rng, n);
    ASSERT_TRUE(EncodeOn(CODEC_PATH_PORTABLE, input) == EncodeOn(CODEC_PATH_SSE2, input))
        << "trial " << trial << ", " << n << " bytes";
  }
}

TEST_F(CodecPaths, DecoderGivesTheSameBytes) {
  AdoptedFiles files;
  MemFs &fs = files.fs;
  std::mt19937 rng(8);
  for (int trial = 0; trial < 1500; ++trial) {
    size_t n = trial < 300 ? (size_t)trial : rng() % (trial < 1450 ? 3000 : 100000);
    Bytes stream = EncodeOn(CODEC_PATH_PORTABLE, Shaped(rng, n));
    // Streams cut anywhere, also inside a token, and raw bytes as a stream.
    if (rng() % 4 == 0 && !stream.empty()) stream.resize(rng() % stream.size());
    // Raw bytes may decode to far more than `n`: 80 FF 41 alone stands for 256 bytes.
    if (rng() % 8 == 0) stream = Shaped(rng, n);
    // One time in three the buffer holds 1 to 40 bytes, so tokens straddle refills.
    uint32_t chunk = rng() % 3 ? 65536 : 1 + rng() % 40;
    // Exact, one short, roomy, and random from 0 to `n`; for `n` = 0 these are 0, 0, 300, 0.
    uint32_t capacities[] = {(uint32_t)n, n ? (uint32_t)n - 1 : 0, (uint32_t)n + 300, (uint32_t)(rng() % (n + 1))};
    for (uint32_t capacity : capacities)
      ASSERT_TRUE(DecodeOn(CODEC_PATH_PORTABLE, fs, stream, chunk, capacity) ==
                  DecodeOn(CODEC_PATH_SSE2, fs, stream, chunk, capacity))
          << "trial " << trial << ", capacity " << capacity << ", chunk " << chunk;
  }
}

}  // namespace
