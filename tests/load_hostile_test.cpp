// fltLoad on hostile files and host values: sizes that do not fit, heights
// that disagree, run-length output past the buffer, cut-off escapes, short
// files and reads, long and foreign colour maps, a read buffer size below 1.
#include <string.h>
#include <windows.h>

#include "support/fixture.h"
#include "support/load_host.h"

namespace {

using Rows = std::vector<Bytes>;

class LoadHostileTest : public PluginTest {
 protected:
  LoadOutcome Load(const LoadSetup &setup, uint32_t rowBytes) {
    LoadOutcome o = RunLoad(fs, settings, setup, rowBytes);
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << "heap damaged";
    return o;
  }
  LoadOutcome Load(const Bytes &file, uint32_t rowBytes, int32_t readBufferSize = 4096) {
    return Load(SetupFor(file, readBufferSize), rowBytes);
  }
};

int PixelReads(const LoadOutcome &o, int32_t size) {
  int n = 0;
  for (const IoCall &c : o.calls) n += c.op == IoCall::Read && c.a == size;
  return n;
}

}  // namespace

TEST_F(LoadHostileTest, SizesThatDoNotFitAllocateNothing) {
  struct Case {
    const char *what;
    int32_t type, width, fileHeight, depth, bitmapHeight;
  };
  const Case cases[] = {
      {"24-bit stride", 1, 0x7FFFFFFF, 1, 24, 1},
      {"32-bit stride", 1, 0x20000000, 1, 32, 1},
      {"negative width", 1, -1, 1, 8, 1},
      {"negative width, encoded", 2, -6, 1, 8, 1},
      {"8-bit stride of the limit cannot be padded", 1, 0x7FFFFFFF, 3, 8, 3},
      {"image buffer: (height + 1) x stride", 2, 65535, 65535, 32, 65535},
      {"image buffer: height + 1", 2, 2, 1, 8, 0x7FFFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LoadSetup setup = SetupFor(RasFile(RasHeader(1, 1, 8, 1, c.type, 0, 0), {}, {1}));
    setup.summary.width = c.width;
    setup.summary.height = c.fileHeight;
    setup.summary.bitsPerPixel = c.depth;
    setup.bitmapHeight = c.bitmapHeight;
    int32_t allocations = Kernel::Allocations();
    LoadOutcome o = Load(setup, 1);
    EXPECT_EQ(o.result, RESULT_NO_MEMORY);
    EXPECT_EQ(Kernel::Allocations(), allocations) << "nothing allocated";
    EXPECT_EQ(o.paletteCount, -1);
    EXPECT_EQ(o.bitmap.rowOrder, HOST_ROW_ORDER);
    EXPECT_EQ(o.calls.back().op, IoCall::Close);
  }
}

TEST_F(LoadHostileTest, RowsOnlyAsFarAsBothHeightsReach) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};  // four rows of 2 bytes, literal in both types
  for (int32_t type : {1, 2}) {
    struct Case {
      int32_t fileHeight, bitmapHeight;
      Rows rows;
      std::vector<int32_t> flags;
    };
    const Case cases[] = {
        {4, 2, {{1, 2}, {3, 4}}, {7, 11}},  // the bitmap is smaller: ROW_LAST on its last row
        {2, 4, {{1, 2}, {3, 4}}, {7, 11}},  // the file is smaller: ROW_LAST on the last row delivered
        {4, 1, {{1, 2}}, {15}},
        {4, 0, {}, {}},
        {4, -3, {}, {}},
        {-1, 4, {}, {}},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(type) + ": file " + std::to_string(c.fileHeight) + ", bitmap " +
                   std::to_string(c.bitmapHeight));
      LoadSetup setup = SetupFor(RasFile(RasHeader(2, 4, 8, 8, type, 0, 0), {}, data));
      setup.summary.height = c.fileHeight;
      setup.bitmapHeight = c.bitmapHeight;
      LoadOutcome o = Load(setup, 2);
      EXPECT_EQ(o.result, 1);
      EXPECT_EQ(o.rows, c.rows);
      EXPECT_EQ(o.flags, c.flags);
    }
  }
}

TEST_F(LoadHostileTest, RunLengthOutputPastTheBufferIsDropped) {
  struct Case {
    const char *what;
    Bytes data;
    uint8_t last;  // value of the spare row's bytes as far as the rows show
  };
  Bytes longRuns;
  for (int i = 0; i < 400; i++) longRuns.insert(longRuns.end(), {0x80, 0xFF, (uint8_t)(0x41 + i % 3)});
  Bytes literals;
  for (int i = 0; i < 5000; i++) literals.push_back((uint8_t)(i % 127));
  const Case cases[] = {
      {"400 runs of 256 into 12 bytes", longRuns, 0x41},
      {"5000 literal bytes into 12 bytes", literals, 0},
      {"a last run that passes the end", {1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0xFF, 0x33}, 1},
  };
  for (const Case &c : cases) {
    for (int32_t size : {1, 7, 4096}) {
      SCOPED_TRACE(std::string(c.what) + ", read buffer " + std::to_string(size));
      LoadOutcome o = Load(RasFile(RasHeader(4, 2, 8, 8, 2, 0, 0), {}, c.data), 4, size);
      ASSERT_EQ(o.result, 1);
      Bytes all = Cat({o.rows[0], o.rows[1]});
      EXPECT_EQ(all[0], c.last);
      // Every encoded byte is still taken, chunk by chunk.
      EXPECT_EQ(PixelReads(o, size), 1 + (int)(c.data.size() / size));
      ExpectClean();
    }
  }
}

TEST_F(LoadHostileTest, CutOffEscapeYieldsNothingAndReadsNothingMore) {
  struct Case {
    const char *what;
    Bytes data;
    Rows rows;
  };
  const Case cases[] = {
      {"last byte 0x80", {0x41, 0x42, 0x43, 0x80}, {{0x41, 0x42, 0x43, 0}, {0, 0, 0, 0}}},
      {"0x80 and a count last", {0x41, 0x42, 0x80, 0x05}, {{0x41, 0x42, 0, 0}, {0, 0, 0, 0}}},
      {"0x80 0x00 last is whole", {0x41, 0x80, 0x00}, {{0x41, 0x80, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const Case &c : cases) {
    for (int32_t size : {1, 2, 3, 4096}) {
      SCOPED_TRACE(std::string(c.what) + ", read buffer " + std::to_string(size));
      LoadOutcome o = Load(RasFile(RasHeader(4, 2, 8, 8, 2, 0, 0), {}, c.data), 4, size);
      ASSERT_EQ(o.result, 1);
      EXPECT_EQ(o.rows, c.rows);
      // One fill, one refill per whole chunk of the data: none for bytes
      // beyond the end of the file.
      EXPECT_EQ(PixelReads(o, size), 1 + (int)(c.data.size() / size)) << Describe(o.calls);
    }
  }
}

TEST_F(LoadHostileTest, BytesTheFileLacksAreZero) {
  // New kernel blocks are filled with 0xA5 (the fixture turns the pattern on):
  // none of it, and nothing of an earlier chunk, may reach a row.
  struct Case {
    const char *what;
    Bytes file;
    uint32_t stride;
    int32_t readBufferSize;
    std::function<void(MemFs &)> fault;
    Rows rows;
  };
  auto none = [](MemFs &) {};
  const Case cases[] = {
      {"encoded data ends early", RasFile(RasHeader(4, 3, 8, 12, 2, 0, 0), {}, {1, 0x80, 0x02, 9}), 4, 4096, none,
       {{1, 9, 9, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"standard file ends early", RasFile(RasHeader(4, 3, 8, 12, 1, 0, 0), {}, {1, 2, 3, 4, 5}), 4, 3, none,
       {{1, 2, 3, 4}, {5, 0, 0, 0}, {0, 0, 0, 0}}},
      // Read 1 is the header's; read 2 the first chunk, one byte short.  The
      // next chunk goes on from where the file position is.
      {"short first chunk", RasFile(RasHeader(4, 2, 8, 8, 1, 0, 0), {}, {1, 2, 3, 4, 5, 6, 7, 8}), 4, 4,
       [](MemFs &f) { f.shortReadAt = 2; }, {{1, 2, 3, 0}, {4, 5, 6, 7}}},
      {"failed chunk read", RasFile(RasHeader(4, 2, 8, 8, 1, 0, 0), {}, {1, 2, 3, 4, 5, 6, 7, 8}), 4, 4,
       [](MemFs &f) { f.failReadAt = 3; }, {{1, 2, 3, 4}, {0, 0, 0, 0}}},
      {"reads return nothing", RasFile(RasHeader(4, 2, 8, 8, 2, 0, 0), {}, {1, 2, 3, 4, 5, 6, 7, 8}), 4, 3,
       [](MemFs &f) { f.zeroReadsFrom = 3; }, {{1, 2, 3, 0}, {0, 0, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.fault(fs);
    LoadOutcome o = Load(SetupFor(c.file, c.readBufferSize), c.stride);
    fs.ResetFaults();
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.rows, c.rows);
  }
}

TEST_F(LoadHostileTest, DataStartBeyondTheFileSize) {
  // A raw map of 600 bytes that the file does not hold: the data would begin
  // at 632, past the end of a 40-byte file.
  for (int32_t type : {1, 2}) {
    SCOPED_TRACE(type);
    LoadOutcome o = Load(RasFile(RasHeader(4, 2, 8, 8, type, 2, 600), {}, {1, 2, 3, 4, 5, 6, 7, 8}), 4);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.rows, (Rows{{0, 0, 0, 0}, {0, 0, 0, 0}}));
    IoScript want(o.calls[1].handle);
    want.Open().Seek(0, 2, 40).Seek(22, 0, 22).Read(10, 10).Seek(632, 0, 632);
    if (type == 1) want.Seek(0, 1, 632).Seek(0, 2, 40).Seek(632, 0, 632);
    want.Seek(0, 1, 632).Read(4096, 0).Close();
    EXPECT_EQ(o.calls, want.calls) << Describe(o.calls);
  }
}

TEST_F(LoadHostileTest, LongColourMap) {
  // 900 bytes: 300 entries in planes 300 apart; the first 256 are used and
  // the data begins behind the whole map.
  Bytes map(900);
  for (int i = 0; i < 300; i++) {
    map[i] = (uint8_t)i;            // red
    map[300 + i] = (uint8_t)(i + 1);  // green
    map[600 + i] = (uint8_t)(i + 2);  // blue
  }
  LoadOutcome o = Load(RasFile(RasHeader(2, 1, 8, 2, 1, 1, 900), map, {7, 8}), 2);
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.paletteCount, 256);
  EXPECT_EQ(o.bitmap.colorCount, 256);
  for (int i : {0, 1, 255})
    EXPECT_EQ(Bytes(o.palette.begin() + 4 * i, o.palette.begin() + 4 * i + 4),
              (Bytes{(uint8_t)(i + 2), (uint8_t)(i + 1), (uint8_t)i, 0}))
        << i;
  EXPECT_EQ(o.rows, (Rows{{7, 8}}));
  IoScript want(o.calls[1].handle);
  want.Prologue(934, 900, true, 932).Read(4096, 2).Close();
  EXPECT_EQ(o.calls, want.calls) << Describe(o.calls);

  // The whole map, up to the largest length a header holds.
  o = Load(RasFile(RasHeader(2, 1, 8, 2, 2, 1, 65535), Bytes(65535, 3), {7, 8}), 2);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.paletteCount, 256);
  EXPECT_EQ(o.rows, (Rows{{7, 8}}));

  // Its read comes up short, or its block is refused.
  o = Load(RasFile(RasHeader(2, 1, 8, 2, 1, 1, 900), Bytes(899), {}), 2);
  EXPECT_EQ(o.result, RESULT_READ_FAILED);
  ExpectClean();
  Kernel::FailAllocation(1);
  o = Load(RasFile(RasHeader(2, 1, 8, 2, 1, 1, 900), map, {7, 8}), 2);
  Kernel::FailAllocation(0);
  EXPECT_EQ(o.result, RESULT_NO_MEMORY);
  EXPECT_EQ(o.paletteCount, -1);
}

TEST_F(LoadHostileTest, MapsOfOtherTypesAreSkipped) {
  struct Case {
    const char *what;
    uint32_t depth, type, mapType, mapLength;
    int32_t count;  // palette made up as without a map
  };
  const Case cases[] = {
      {"raw map, 1 bit", 1, 1, 2, 6, 2},
      {"raw map, 8 bit", 8, 1, 2, 768, 256},
      {"raw map, 8 bit, encoded", 8, 2, 2, 5, 256},
      {"map type 0 with a length", 8, 1, 0, 6, 256},
      {"map type 7", 1, 1, 7, 3, 2},
      {"raw map, 24 bit", 24, 1, 2, 6, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes map(c.mapLength, 0xCC);
    uint32_t stride = c.depth == 24 ? 4 : 2;
    Bytes data = {0x11, 0x22, 0x33, 0x44};
    data.resize(stride);
    LoadOutcome o = Load(RasFile(RasHeader(c.depth == 1 ? 16 : 1 + (c.depth == 8), 1, c.depth, stride, c.type,
                                           c.mapType, c.mapLength),
                                 map, data),
                         stride);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.rows, (Rows{data}));
    EXPECT_EQ(o.paletteCount, c.count);
    if (c.count == 2) { EXPECT_EQ(o.palette, (Bytes{255, 255, 255, 0, 0, 0, 0, 0})); }
    if (c.count == 256) { EXPECT_EQ(Bytes(o.palette.begin() + 4 * 0x81, o.palette.begin() + 4 * 0x82), (Bytes{0x81, 0x81, 0x81, 0})); }
    for (const IoCall &call : o.calls) EXPECT_FALSE(call.op == IoCall::Read && call.a == (int32_t)c.mapLength);
  }
}

TEST_F(LoadHostileTest, ReadBufferSizeBelowOneIsReplaced) {
  for (int32_t size : {0, -1, (int32_t)0x80000000}) {
    SCOPED_TRACE(size);
    LoadOutcome o = Load(RasFile(RasHeader(2, 2, 8, 4, 2, 0, 0), {}, {0x80, 0x03, 0x09}), 2, size);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.rows, (Rows{{9, 9}, {9, 9}}));
    EXPECT_EQ(PixelReads(o, 32768), 1);
  }
}
