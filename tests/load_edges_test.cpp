// fltLoad where the decoder's unchecked steps meet their bounds (the end of
// the image buffer, the end of an input chunk), with host reads that report
// more than asked or fail halfway, and the image buffer's size as the
// kernel sees it.
#include <string.h>

#include <algorithm>
#include <windows.h>

#include "support/fixture.h"
#include "support/load_host.h"
#include "support/plugin.h"
#include "testkit/tokens.h"

namespace {

class LoadEdgesTest : public PluginTest {
 protected:
  // A byte-encoded width x height 8-bit file of the stream, loaded; the rows
  // must be the stream's tokens decoded into (height + 1) rows, zero-filled.
  void ExpectDecoded(uint32_t width, uint32_t height, const Bytes &stream, int32_t readBufferSize) {
    Bytes file = RasFile(RasHeader(width, height, 8, (uint32_t)stream.size(), 2, 0, 0), {}, stream);
    Bytes image;
    ASSERT_TRUE(DecodeTokens(stream, &image));
    uint32_t stride = (width + 1) & ~1u;
    image.resize((size_t)(height + 1) * stride);
    LoadOutcome o = RunLoad(fs, settings, SetupFor(file, readBufferSize), stride);
    ASSERT_EQ(o.result, 1);
    ASSERT_EQ(o.rows.size(), (size_t)height);
    for (uint32_t y = 0; y < height; y++)
      EXPECT_EQ(Hex(o.rows[y]), Hex(Bytes(image.begin() + y * stride, image.begin() + (y + 1) * stride)))
          << "row " << y;
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << "heap damaged";
    ExpectClean();
  }
};

// `literals` bytes of 0x11, a run of 256 bytes of 0x55, and 16 literals of
// 0x22, so that the input never ends inside the step that meets the run.
Bytes LiteralsThenLongRun(size_t literals) {
  return Cat({Repeat(0x11, literals), {0x80, 0xFF, 0x55}, Repeat(0x22, 16)});
}

}  // namespace

// A long run that starts close to the end of the image buffer: the buffer
// of a 128 x 1 image holds 256 bytes, so 15 literals and a 256-byte run
// reach 15 bytes past it; the run is cut at the buffer's end.  Widths and
// literal counts put the run's start at every distance from the end within
// the unchecked step's reach, on both sides of its margin.
TEST_F(LoadEdgesTest, LongRunsNearTheEndOfTheImageBuffer) {
  for (uint32_t width = 120; width <= 150; width += 2)
    for (size_t literals = 0; literals <= 16; literals++) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", literals " << literals);
      ExpectDecoded(width, 1, LiteralsThenLongRun(literals), 4096);
    }
  // Blocks of 16 literals up to the end, and past it.
  for (uint32_t width = 120; width <= 150; width += 2) {
    SCOPED_TRACE(testing::Message() << "literals only, width " << width);
    Bytes stream;
    for (size_t i = 0; i < 2 * width + 40; i++) stream.push_back((uint8_t)(i % 0x7F));
    ExpectDecoded(width, 1, stream, 4096);
  }
}

// An escape among the last bytes of an input chunk: the unchecked step
// needs its count and value within the chunk.
TEST_F(LoadEdgesTest, EscapesAtTheEndOfAnInputChunk) {
  for (int32_t chunk : {16, 32, 33, 64, 100})
    for (int32_t before = chunk - 20; before < chunk + 3; before++) {
      if (before < 0) continue;
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", escape at " << before);
      ExpectDecoded(512, 1, LiteralsThenLongRun((size_t)before), chunk);
      ExpectDecoded(512, 1, Cat({Repeat(0x11, (size_t)before), {0x80, 0x00}, Repeat(0x22, 20)}), chunk);
    }
}

// A host read that reports more than it was asked for, at every read of a
// load: the count is taken as what was asked, so the rows are those of a
// clean load (every read of these files delivers all it is asked for, but
// the last one past the end, whose bytes no row takes).  A read that fills
// half the buffer and reports -1 delivers nothing: the loader takes its
// chunk as zeros, or fails when it was the header fields or the map.
TEST_F(LoadEdgesTest, HostReadsThatMisreport) {
  Bytes pixels;
  for (int i = 0; i < 32; i++) pixels.push_back((uint8_t)(0x40 + i));
  const Bytes files[] = {RasFile(RasHeader(8, 4, 8, 32, 1, 1, 6), Repeat(0x33, 6), pixels),
                         RasFile(RasHeader(8, 4, 8, 0, 2, 0, 0), {}, EncodeValidRuns(pixels))};
  for (const Bytes &file : files) {
    LoadOutcome clean = RunLoad(fs, settings, SetupFor(file, 8), 8);
    ASSERT_EQ(clean.result, 1);
    int reads = fs.Count(IoCall::Read);
    ASSERT_GE(reads, 3);
    for (int k = 1; k <= reads; k++) {
      SCOPED_TRACE(testing::Message() << "type " << HeaderField(file, 5) << ", read " << k);
      fs.ResetFaults();
      fs.overReadAt = k;
      LoadOutcome over = RunLoad(fs, settings, SetupFor(file, 8), 8);
      EXPECT_EQ(fs.faultsFired, 1);
      EXPECT_EQ(over.result, 1);
      EXPECT_EQ(over.rows, clean.rows);
      EXPECT_EQ(over.palette, clean.palette);
      ExpectClean();

      fs.ResetFaults();
      fs.failReadMidwayAt = k;
      LoadOutcome failed = RunLoad(fs, settings, SetupFor(file, 8), 8);
      EXPECT_EQ(fs.faultsFired, 1);
      ExpectClean();
      if (k <= (HeaderField(file, 6) ? 2 : 1)) {
        EXPECT_EQ(failed.result, RESULT_READ_FAILED) << "header fields or map";
        EXPECT_TRUE(failed.rows.empty());
        continue;
      }
      ASSERT_EQ(failed.result, 1);
      ASSERT_EQ(failed.rows.size(), 4u);
      if (HeaderField(file, 5) == 1) {
        // One read a row (and one more once the last row is taken): the
        // failed one is zeros, those before it intact.
        size_t row = (size_t)k - 3;
        if (row < 4) { EXPECT_EQ(failed.rows[row], Bytes(8, 0)); }
        for (size_t y = 0; y < row && y < 4; y++) EXPECT_EQ(failed.rows[y], clean.rows[y]);
      }
    }
    fs.ResetFaults();
  }
}

// A read that reports more than it delivered where the file ends inside the
// colour map (a long one, in a block from the kernel, which fills new blocks
// with a pattern): the map bytes it lacks are zeros, not the block's bytes.
TEST_F(LoadEdgesTest, MapReadThatReportsMoreThanTheFileHolds) {
  Bytes map;
  for (int i = 0; i < 100; i++) map.push_back((uint8_t)(i + 1));
  Bytes file = RasFile(RasHeader(8, 4, 8, 32, 1, 1, 800), map, {});
  fs.overReadAt = 2;  // the header fields, then the map
  LoadOutcome o = RunLoad(fs, settings, SetupFor(file, 8), 8);
  EXPECT_EQ(fs.faultsFired, 1);
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.paletteCount, 256);
  // 266 entries a plane: red from the map's first bytes, green and blue
  // from bytes the file lacks.
  for (int i = 0; i < 256; i++) {
    const uint8_t red = i < 100 ? (uint8_t)(i + 1) : 0;
    EXPECT_EQ(Hex(Bytes(o.palette.begin() + 4 * i, o.palette.begin() + 4 * i + 3)), Hex({0, 0, red}))
        << "entry " << i;
  }
  ExpectClean();
}

// The image buffer of a byte-encoded load holds (bitmap height + 1) padded
// rows, asked for once; a standard load takes only its input and row buffers.
TEST_F(LoadEdgesTest, ImageBufferSizeAsTheKernelSeesIt) {
  struct Case {
    const char *what;
    Bytes file;
    int32_t bitmapHeight;
    std::vector<int32_t> blocks;  // asked for, in order: input, image (if any), row
  } cases[] = {
      {"5 x 4 byte-encoded, bitmap height 4", RasFile(RasHeader(5, 4, 8, 3, 2, 0, 0), {}, {0x80, 0x17, 0x09}), 4,
       {64, 5 * 6, 6}},
      {"5 x 4 byte-encoded, bitmap height 2", RasFile(RasHeader(5, 4, 8, 3, 2, 0, 0), {}, {0x80, 0x17, 0x09}), 2,
       {64, 3 * 6, 6}},
      {"3 x 2 at 24 bits byte-encoded", RasFile(RasHeader(3, 2, 24, 3, 2, 0, 0), {}, {0x80, 0x17, 0x09}), 2,
       {64, 3 * 10, 10}},
      {"5 x 4 standard", RasFile(RasHeader(5, 4, 8, 24, 1, 0, 0), {}, Repeat(9, 24)), 4, {64, 6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LoadSetup setup = SetupFor(c.file, 64);
    setup.bitmapHeight = c.bitmapHeight;
    Kernel::ResetCounters();
    LoadOutcome o = RunLoad(fs, settings, setup, 1);
    EXPECT_EQ(o.result, 1);
    std::vector<int32_t> asked, freed;
    for (int32_t size : BlockLog()) (size > 0 ? asked : freed).push_back(size);
    EXPECT_EQ(asked, c.blocks);
    for (int32_t &size : freed) size = -size;
    std::sort(freed.begin(), freed.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(freed, asked) << "every block freed once";
    ExpectClean();
  }
}

// Runs of every length the format has, each after a few literals, so that
// runs of every length start at every offset of a 16-byte store.
TEST_F(LoadEdgesTest, RunsOfEveryLength) {
  Bytes stream;
  for (int length = 2; length <= 256; length++) {
    stream.insert(stream.end(), (size_t)(length % 5), (uint8_t)length);
    stream.insert(stream.end(), {0x80, (uint8_t)(length - 1), (uint8_t)(0x100 - length)});
  }
  Bytes image;
  ASSERT_TRUE(DecodeTokens(stream, &image));
  uint32_t width = 1024, height = (uint32_t)(image.size() / width + 1);
  for (int32_t chunk : {4096, 37})
    ExpectDecoded(width, height, Cat({stream, Repeat(0x22, 32)}), chunk);
}
