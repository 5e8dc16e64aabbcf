// fltLoad through the real DLL: the I/O calls a host sees, rows by every read
// buffer size, palettes, padding, flags, row-callback results and the
// failure table.
#include <string.h>

#include "support/fixture.h"
#include "support/load_host.h"

namespace {

using Rows = std::vector<Bytes>;

// Both overloads end in RunLoad with the fixture's file system and thread settings, so faults
// planted in fs before a Load act on that load, and what fs counted can be read after it.
class LoadTest : public PluginTest {
 protected:
  LoadOutcome Load(const LoadSetup &setup, uint32_t rowBytes) {
    return RunLoad(fs, settings, setup, rowBytes);
  }
  // rowBytes is the row length the test expects, padding included where the file has it. The
  // default read buffer is larger than the small files built here, so their pixel data arrives in
  // a single fill.
  LoadOutcome Load(const Bytes &file, uint32_t rowBytes, int32_t readBufferSize = 4096) {
    return Load(SetupFor(file, readBufferSize), rowBytes);
  }
};

// The first recorded call is the open; the handle is taken from the call after it. A load that got
// no further than the open yields -1, so the script comparison fails instead of indexing past the
// list.
int32_t HandleOf(const LoadOutcome &o) { return o.calls.size() > 1 ? o.calls[1].handle : -1; }

// The small worked example: 4 x 3 at 8 bits, 13 encoded bytes.
const Bytes EXAMPLE_RUNS = {0x80, 0x00, 0x80, 0x02, 0x11, 0x80, 0x03, 0x22, 0x01, 0x02, 0x80, 0x00, 0x03};
// Traced: 80 00 gives one 0x80, 80 02 11 three 0x11, 80 03 22 four 0x22, then 01 and 02 stand for
// themselves, 80 00 gives 0x80 again and 03 closes. That is 1 + 3 + 4 + 2 + 1 + 1 = 12 bytes,
// three rows of 4.
const Rows EXAMPLE_ROWS = {{0x80, 0x11, 0x11, 0x11}, {0x22, 0x22, 0x22, 0x22}, {0x01, 0x02, 0x80, 0x03}};

// Consecutive values make a byte that is lost, doubled or moved show up in the row comparison. The
// cast wraps values past 0xFF.
Bytes Sequence(uint8_t first, size_t count) {
  Bytes b(count);
  for (size_t i = 0; i < count; i++) b[i] = (uint8_t)(first + i);
  return b;
}

}  // namespace

TEST_F(LoadTest, StandardLoadMakesExactlyTheseCalls) {
  // 3 x 2 at 8 bits, a 12-byte map, 6 bytes of unpadded rows, read 4 at a time.
  Bytes map = Sequence(10, 12);
  // Six data bytes are exactly 2 x 3, which is what makes the loader take the rows as unpadded
  // although the width is odd.
  Bytes file = RasFile(RasHeader(3, 2, 8, 6, 1, 1, 12), map, {1, 2, 3, 4, 5, 6});
  LoadOutcome o = Load(file, 3, 4);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.rows, (Rows{{1, 2, 3}, {4, 5, 6}}));
  // The last byte of the first chunk is taken by row 1: the refill comes at
  // once and delivers the remaining 2 bytes.
  IoScript want(HandleOf(o));
  // The data starts at 32 + 12 = 44 and the file ends at 44 + 6 = 50. Read takes the bytes asked
  // for, then the bytes delivered: the second refill still asks for 4 and gets 2.
  want.Prologue(50, 12, true, 44).Read(4, 4).Read(4, 2).Close();
  EXPECT_EQ(o.calls, want.calls) << Describe(o.calls);
  // Each operation has its own user value in the settings; a callback handed another one's value
  // would fail here.
  for (const IoCall &c : o.calls) EXPECT_EQ(c.user, fs.UserValue(c.op));
}

TEST_F(LoadTest, ByteEncodedLoadMakesExactlyTheseCalls) {
  // The header gives a length of 12, the decoded size, while the stream has 13 bytes; the 13th is
  // still read and decoded into the last pixel.
  Bytes file = RasFile(RasHeader(4, 3, 8, 12, 2, 0, 0), {}, EXAMPLE_RUNS);
  LoadOutcome o = Load(file, 4, 4);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.rows, EXAMPLE_ROWS);
  // The whole stream is decoded before the first row; the buffer is refilled
  // as bytes 4, 8 and 12 are taken, never for the 13th.
  IoScript want(HandleOf(o));
  want.Prologue(45, 0, false, 32).Read(4, 4).Read(4, 4).Read(4, 4).Read(4, 1).Close();
  EXPECT_EQ(o.calls, want.calls) << Describe(o.calls);

  // Data of a whole number of chunks: taking the last byte still refills.
  file = RasFile(RasHeader(4, 1, 8, 4, 2, 0, 0), {}, {0x80, 0x03, 0x07, 0x09});
  // The run of four 7s already fills the only row. The 9 after it is still taken from the input
  // but shows in no row, and taking it empties the second chunk of 2.
  o = Load(file, 4, 2);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.rows, (Rows{{7, 7, 7, 7}}));
  IoScript want2(HandleOf(o));
  // That last refill meets the end of the file and delivers 0 bytes, which does not fail the load.
  want2.Prologue(36, 0, false, 32).Read(2, 2).Read(2, 2).Read(2, 0).Close();
  EXPECT_EQ(o.calls, want2.calls) << Describe(o.calls);
}

TEST_F(LoadTest, EveryReadBufferSizeGivesTheSameRows) {
  struct Case {
    const char *what;
    Bytes file;
    uint32_t stride;
    Rows rows;
    // This can be less than the file holds: the 1-bit case has 12 data bytes, but three rows of 2
    // take only 6.
    uint32_t bytesTaken;  // pixel bytes the loader takes
  };
  // In the second case the run gives six 0x41, filling row 0 and half of row 1. Rows are 4 bytes
  // for a width of 3, so the stream supplies the padding byte too: 6 + 1 + 1 + 4 = 12 bytes
  // decoded from 10.
  const Case cases[] = {
      {"byte-encoded example", RasFile(RasHeader(4, 3, 8, 12, 2, 0, 0), {}, EXAMPLE_RUNS), 4, EXAMPLE_ROWS, 13},
      {"run across rows, odd width padded in the stream",
       RasFile(RasHeader(3, 3, 8, 9, 2, 1, 3), {0, 0, 0}, {0x80, 0x05, 0x41, 0x42, 0x80, 0x00, 0x43, 0x44, 0x45, 0x46}), 4,
       {{0x41, 0x41, 0x41, 0x41}, {0x41, 0x41, 0x42, 0x80}, {0x43, 0x44, 0x45, 0x46}}, 10},
      {"1 bit, 10 wide, padded rows", RasFile(RasHeader(10, 3, 1, 6, 1, 0, 0), {}, Sequence(0x61, 12)), 2,
       {{0x61, 0x62}, {0x63, 0x64}, {0x65, 0x66}}, 6},
      {"24 bit, 3 wide, unpadded rows", RasFile(RasHeader(3, 2, 24, 18, 1, 0, 0), {}, Sequence(1, 18)), 9,
       {Sequence(1, 9), Sequence(10, 9)}, 18},
      {"4 bit type 0, 5 wide, padded", RasFile(RasHeader(5, 2, 4, 6, 0, 0, 0), {}, Sequence(0x31, 8)), 4,
       {Sequence(0x31, 4), Sequence(0x35, 4)}, 8},
      {"32 bit rgb", RasFile(RasHeader(2, 2, 32, 16, 3, 0, 0), {}, Sequence(0xA0, 16)), 8,
       {Sequence(0xA0, 8), Sequence(0xA8, 8)}, 16},
  };
  for (const Case &c : cases) {
    // A buffer of 1 puts every byte of an escape into a chunk of its own, 3 makes chunk ends drift
    // against tokens and rows, and 4096 holds all the data at once.
    for (int32_t size : {1, 3, 4096}) {
      SCOPED_TRACE(std::string(c.what) + ", read buffer " + std::to_string(size));
      LoadOutcome o = Load(c.file, c.stride, size);
      ASSERT_EQ(o.result, 1);
      EXPECT_EQ(o.rows, c.rows);
      int pixelReads = 0;
      // Pixel reads are recognised by the size asked for. With a buffer of 3 the read of the
      // 3-byte map would match as well, so the count is checked for the other two sizes only.
      for (const IoCall &call : o.calls) pixelReads += call.op == IoCall::Read && call.a == size;
      // One fill, then one read each time the last byte of the buffer is taken.
      if (size == 1) { EXPECT_EQ(pixelReads, (int)(1 + c.bytesTaken)); }
      // The data never reaches the end of a 4096-byte buffer, so its last byte is never taken and
      // no refill follows.
      if (size == 4096) { EXPECT_EQ(pixelReads, 1); }
    }
  }
}

TEST_F(LoadTest, RunLengthTokens) {
  struct Case {
    const char *what;
    uint32_t width, height;
    Bytes data;
    Rows rows;
  };
  // 80 FF gives 0xFF + 1 = 256 copies, exactly two rows of 128.
  Bytes twoRows256(128, 0x5C);
  // The count byte is one less than the run length. In the fourth case 80 02 09 gives three 9s:
  // one completes row 0 and two open row 1.
  const Case cases[] = {
      {"80 00 is one 0x80", 2, 1, {0x80, 0x00, 0x01}, {{0x80, 0x01}}},
      {"80 01 v is two v", 2, 1, {0x80, 0x01, 0x7F}, {{0x7F, 0x7F}}},
      {"80 FF v is 256 v, across rows", 128, 2, {0x80, 0xFF, 0x5C}, {twoRows256, twoRows256}},
      {"run starting near a row end continues", 4, 2, {0x01, 0x02, 0x03, 0x80, 0x02, 0x09, 0x04, 0x05},
       {{0x01, 0x02, 0x03, 0x09}, {0x09, 0x09, 0x04, 0x05}}},
      {"data start at the end decodes nothing", 2, 2, {}, {{0, 0}, {0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The header's length field is 0 in every case, yet the rows come out: decoding goes by the
    // bytes the file has. The widths are even, so a row is as long as the image is wide.
    LoadOutcome o = Load(RasFile(RasHeader(c.width, c.height, 8, 0, 2, 0, 0), {}, c.data), c.width);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.rows, c.rows);
  }
}

TEST_F(LoadTest, Palettes) {
  struct Case {
    const char *what;
    Bytes file;
    // The bitmap's colour count must agree with this, or keep the host's own value when it is -1.
    int32_t count;  // -1: no palette handed over
    // expected entries by index (blue, green, red, 0)
    std::vector<std::pair<int, Bytes>> entries;
  };
  // The map is stored in planes, red, then green, then blue, of length / 3 entries each. Here that
  // is 4, so entry 0 is red 10, green 20, blue 30, handed over as 30, 20, 10, 0.
  Bytes map12 = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  Bytes map13 = map12;
  // 13 / 3 is still 4 entries, so the planes stay where they were and the 99 belongs to none of
  // them.
  map13.push_back(99);
  // A map of type 1 with length 0 counts as no map and gets the made-up palette. One of 1 or 2
  // bytes does count as a map but holds no whole entry, so there is no palette at all, not even
  // the grey ramp.
  const Case cases[] = {
      {"8 bit without map: grey ramp", RasFile(RasHeader(2, 1, 8, 2, 1, 0, 0), {}, {1, 2}), 256,
       {{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 0}}, {200, {200, 200, 200, 0}}, {255, {255, 255, 255, 0}}}},
      {"1 bit without map: white, black", RasFile(RasHeader(8, 1, 1, 1, 1, 0, 0), {}, {1, 2}), 2,
       {{0, {255, 255, 255, 0}}, {1, {0, 0, 0, 0}}}},
      {"1 bit, map type 1 of length 0", RasFile(RasHeader(8, 1, 1, 1, 1, 1, 0), {}, {1, 2}), 2,
       {{0, {255, 255, 255, 0}}, {1, {0, 0, 0, 0}}}},
      {"4 bit without map: none", RasFile(RasHeader(4, 1, 4, 2, 1, 0, 0), {}, {1, 2}), -1, {}},
      {"24 bit without map: none", RasFile(RasHeader(1, 1, 24, 3, 1, 0, 0), {}, {1, 2, 3, 0}), -1, {}},
      {"32 bit without map: none", RasFile(RasHeader(1, 1, 32, 4, 1, 0, 0), {}, {1, 2, 3, 4}), -1, {}},
      {"12-byte map", RasFile(RasHeader(2, 1, 8, 2, 1, 1, 12), map12, {1, 2}), 4,
       {{0, {30, 20, 10, 0}}, {3, {33, 23, 13, 0}}}},
      {"13-byte map: same palette", RasFile(RasHeader(2, 1, 8, 2, 1, 1, 13), map13, {1, 2}), 4,
       {{0, {30, 20, 10, 0}}, {3, {33, 23, 13, 0}}}},
      {"24 bit with a map gets it", RasFile(RasHeader(1, 1, 24, 3, 1, 1, 3), {7, 8, 9}, {1, 2, 3, 0}), 1,
       {{0, {9, 8, 7, 0}}}},
      {"map of 1 byte: none", RasFile(RasHeader(2, 1, 8, 2, 1, 1, 1), {77}, {1, 2}), -1, {}},
      {"map of 2 bytes: none", RasFile(RasHeader(2, 1, 8, 2, 1, 1, 2), {77, 78}, {1, 2}), -1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LoadSetup setup = SetupFor(c.file);
    // One 24-bit pixel is 3 bytes padded to 4, one 32-bit pixel is 4 bytes, and the remaining
    // cases have rows of 2 bytes.
    uint32_t stride = setup.summary.bitsPerPixel == 24 ? 4 : setup.summary.bitsPerPixel == 32 ? 4 : 2;
    LoadOutcome o = Load(setup, stride);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.paletteCount, c.count);
    EXPECT_EQ(o.bitmap.colorCount, c.count > 0 ? c.count : HOST_COLOR_COUNT);
    for (const auto &e : c.entries)
      EXPECT_EQ(Bytes(o.palette.begin() + 4 * e.first, o.palette.begin() + 4 * e.first + 4), e.second)
          << "entry " << e.first;
    for (int i = 0; i < o.paletteCount; i++) EXPECT_EQ(o.palette[4 * i + 3], 0) << "reserved byte " << i;
    // Map bytes, used or not, lie in front of the pixel data.
    ASSERT_FALSE(o.rows.empty());
    // All these files begin their pixels with 1, 2, so a data start off by even one byte fails
    // here; after the 13-byte map it would deliver the 99.
    EXPECT_EQ(o.rows[0][0], 1);
    EXPECT_EQ(o.rows[0][1], 2);
    EXPECT_TRUE(o.bitmapOthersIntact);
  }
  // The 13th byte moves the data start to 45.
  LoadOutcome o = Load(RasFile(RasHeader(2, 1, 8, 2, 1, 1, 13), map13, {1, 2}), 2, 4096);
  IoScript want(HandleOf(o));
  // 32 + 13 = 45 is the data start and 45 + 2 = 47 the file size.
  want.Prologue(47, 13, true, 45).Read(4096, 2).Close();
  EXPECT_EQ(o.calls, want.calls) << Describe(o.calls);
}

TEST_F(LoadTest, PaddingToldByFileSize) {
  struct Case {
    Bytes data;
    Rows rows;
  };
  // The header's length is 6 in all three, so only the bytes present after the header decide.
  // Seven bytes differ from 2 x 3, hence rows of 4, the second one byte short.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, {{1, 2, 3}, {4, 5, 6}}},               // exactly 2 x 3: unpadded
      {{1, 2, 3, 4, 5, 6, 7}, {{1, 2, 3, 4}, {5, 6, 7, 0}}},      // short: padded, the lacking byte 0
      {{1, 2, 3, 0, 5, 6, 7, 0}, {{1, 2, 3, 0}, {5, 6, 7, 0}}},   // padded rows
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data.size());
    LoadOutcome o = Load(RasFile(RasHeader(3, 2, 8, 6, 1, 0, 0), {}, c.data), (uint32_t)c.rows[0].size());
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.rows, c.rows);
  }
}

TEST_F(LoadTest, RowFlagsIndicesAndArguments) {
  for (int32_t type : {1, 2}) {
    SCOPED_TRACE(type);
    // Neither byte is 0x80, so the same data means the same pixels as a standard and as a
    // byte-encoded file.
    LoadOutcome one = Load(RasFile(RasHeader(2, 1, 8, 2, type, 0, 0), {}, {1, 2}), 2);
    ASSERT_EQ(one.result, 1);
    // The flags are 3 on every row, plus 4 on the first and 8 on the last. A single row is both: 3
    // + 4 + 8 = 15; three rows give 7, 3 and 11.
    EXPECT_EQ(one.flags, (std::vector<int32_t>{15}));
    LoadOutcome three = Load(RasFile(RasHeader(2, 3, 8, 6, type, 0, 0), {}, Sequence(1, 6)), 2);
    ASSERT_EQ(three.result, 1);
    EXPECT_EQ(three.flags, (std::vector<int32_t>{7, 3, 11}));
    EXPECT_EQ(three.indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(three.argumentsRight);
  }
  // No rows at all for a height of 0.
  LoadOutcome none = Load(RasFile(RasHeader(2, 0, 8, 0, 1, 0, 0), {}, {}), 2);
  EXPECT_EQ(none.result, 1);
  EXPECT_TRUE(none.rows.empty());
}

TEST_F(LoadTest, RowAndColorOrder) {
  // Only the low 16 bits of the type count, so 0x10003 behaves as 3. Types such as 5 and 0xFFFF
  // are not refused but load like a standard file.
  for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 0xFFFFu, 0x10003u}) {
    SCOPED_TRACE(type);
    LoadOutcome o = Load(RasFile(RasHeader(1, 1, 24, 3, type, 0, 0), {}, {1, 2, 3, 0}), 4);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.bitmap.rowOrder, 1);
    EXPECT_EQ(o.bitmap.colorOrder, (type & 0xFFFF) == 3 ? 0 : 1);
    // Pixel bytes reach the host in the file's order.
    EXPECT_EQ(o.rows[0], (Bytes{1, 2, 3, 0}));
  }
}

TEST_F(LoadTest, RowCallbackResultEndsTheLoad) {
  for (int32_t type : {1, 2}) {
    // 0 and 2 are in the list because only 1 means go on: other results, positive ones included,
    // end the load and become its return value unchanged.
    for (int32_t stop : {0, 2, -1, -12345, 0x7FFFFFFF}) {
      SCOPED_TRACE(std::to_string(type) + " stop " + std::to_string(stop));
      LoadSetup setup = SetupFor(RasFile(RasHeader(2, 3, 8, 6, type, 0, 0), {}, Sequence(1, 6)));
      setup.stopAtRow = 1;
      setup.stopResult = stop;
      LoadOutcome o = Load(setup, 2);
      EXPECT_EQ(o.result, stop);
      // Row 0 and the row whose callback stopped the load; the third row is never offered.
      EXPECT_EQ(o.rows.size(), 2u);
      ASSERT_FALSE(o.calls.empty());
      EXPECT_EQ(o.calls.back().op, IoCall::Close);
      ExpectClean();
    }
  }
}

TEST_F(LoadTest, FailureTable) {
  const Bytes plain = RasFile(RasHeader(2, 2, 8, 4, 1, 0, 0), {}, {1, 2, 3, 4});
  const Bytes runs = RasFile(RasHeader(2, 2, 8, 4, 2, 0, 0), {}, {1, 2, 3, 4});
  struct Case {
    const char *what;
    Bytes file;
    // Runs just before the load and may alter the request, plant a fault in the file system, or
    // both.
    std::function<void(LoadSetup &, MemFs &)> change;
    int32_t result;
    // True when the open succeeds, which obliges the loader to close the file again. The case
    // where the open itself fails counts as false.
    bool opens;
    int failAllocation;  // 0: none
  };
  auto none = [](LoadSetup &, MemFs &) {};
  // The order of checks shows in the results: null records (-13), bitmap depth (-27), format (-9),
  // open (-10), then header and map reads (-7). An unsupported file depth gives -9 too, but after
  // the open; the depth 2 case sets the bitmap to 8 so that it gets that far. A standard load
  // allocates input then row buffer, an encoded one puts the image buffer between them, hence the
  // third allocation.
  const Case cases[] = {
      {"null bitmap", plain, [](LoadSetup &s, MemFs &) { s.nullBitmap = true; }, -13, false, 0},
      {"null row callback", plain, [](LoadSetup &s, MemFs &) { s.nullRowCallback = true; }, -13, false, 0},
      {"bitmap depth 2", plain, [](LoadSetup &s, MemFs &) { s.bitmapDepth = 2; }, -27, false, 0},
      {"bitmap depth 0", plain, [](LoadSetup &s, MemFs &) { s.bitmapDepth = 0; }, -27, false, 0},
      {"bitmap depth 15", plain, [](LoadSetup &s, MemFs &) { s.bitmapDepth = 15; }, -27, false, 0},
      {"null file summary", plain, [](LoadSetup &s, MemFs &) { s.nullSummary = true; }, -13, false, 0},
      // Null records are refused before the bitmap's depth is looked at.
      {"null file summary, bitmap depth 2", plain, [](LoadSetup &s, MemFs &) { s.nullSummary = true; s.bitmapDepth = 2; }, -13, false, 0},
      {"null row callback, bitmap depth 2", plain, [](LoadSetup &s, MemFs &) { s.nullRowCallback = true; s.bitmapDepth = 2; }, -13, false, 0},
      {"format 54", plain, [](LoadSetup &s, MemFs &) { s.summary.format = 54; }, -9, false, 0},
      {"format 0", plain, [](LoadSetup &s, MemFs &) { s.summary.format = 0; }, -9, false, 0},
      {"open fails", plain, [](LoadSetup &, MemFs &f) { f.failOpen = true; }, -10, false, 0},
      {"file of 31 bytes", Bytes(plain.begin(), plain.begin() + 31), none, -7, true, 0},
      {"header read fails", plain, [](LoadSetup &, MemFs &f) { f.failReadAt = 1; }, -7, true, 0},
      {"map read short", RasFile(RasHeader(2, 2, 8, 4, 1, 1, 768), Bytes(700), {}), none, -7, true, 0},
      {"file depth 16, bitmap 16", RasFile(RasHeader(2, 2, 16, 8, 1, 0, 0), {}, Bytes(8)), none, -9, true, 0},
      {"file depth 16 with a map", RasFile(RasHeader(2, 2, 16, 8, 1, 1, 6), Bytes(6), Bytes(8)), none, -9, true, 0},
      {"file depth 2", RasFile(RasHeader(2, 2, 2, 2, 1, 0, 0), {}, Bytes(2)), [](LoadSetup &s, MemFs &) { s.bitmapDepth = 8; }, -9, true, 0},
      {"input buffer not allocated", plain, none, -1, true, 1},
      {"row buffer not allocated", plain, none, -1, true, 2},
      {"input buffer not allocated, encoded", runs, none, -1, true, 1},
      {"image buffer not allocated", runs, none, -1, true, 2},
      {"row buffer not allocated, encoded", runs, none, -1, true, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LoadSetup setup = SetupFor(c.file);
    c.change(setup, fs);
    // Taken before the load so that the check below sees this call's change alone.
    int32_t setValues = Kernel::SetValueCount();
    Kernel::FailAllocation(c.failAllocation);
    LoadOutcome o = Load(setup, 2);
    // Both kinds of fault are disarmed before the checks, so that none carries over into the next
    // case.
    Kernel::FailAllocation(0);
    fs.ResetFaults();
    EXPECT_EQ(o.result, c.result);
    EXPECT_TRUE(o.rows.empty());
    EXPECT_EQ(Kernel::SetValueCount(), setValues + 1) << "settings adopted first";
    if (c.opens) {
      ASSERT_FALSE(o.calls.empty());
      EXPECT_EQ(o.calls.back().op, IoCall::Close);
      EXPECT_EQ(fs.Count(IoCall::Close), 1);
    } else {
      // Opens are left out of the sum, since the failing open was attempted; nothing may follow it
      // without a handle.
      EXPECT_EQ(fs.Count(IoCall::Read) + fs.Count(IoCall::Seek) + fs.Count(IoCall::Close), 0);
    }
    if (c.failAllocation == 0) {
      // Refused before the palette: the bitmap is untouched.
      EXPECT_EQ(o.paletteCount, -1);
      EXPECT_EQ(o.bitmap.colorCount, HOST_COLOR_COUNT);
      EXPECT_EQ(o.bitmap.rowOrder, HOST_ROW_ORDER);
      EXPECT_EQ(o.bitmap.colorOrder, HOST_COLOR_ORDER);
    } else {
      // The palette and layout members stay as written before the failure.
      EXPECT_EQ(o.paletteCount, 256);
      EXPECT_EQ(o.bitmap.rowOrder, 1);
    }
    EXPECT_TRUE(o.bitmapOthersIntact);
    ExpectClean();
  }
}
