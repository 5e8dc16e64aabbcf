// fltSave through the real DLL: file layout and write sequence of both
// types, the row order, the flags, and every way out with what it frees,
// closes and hands back, in order.
#include <string.h>

#include "support/fixture.h"
#include "support/save_host.h"

namespace {

using Kind = SaveEvent::Kind;
const int32_t STD = FORMAT_SUN_RASTER, RLE = FORMAT_SUN_RASTER_RLE;

class SaveTest : public PluginTest {
 protected:
  ThreadSettings io;

  void SetUp() override {
    PluginTest::SetUp();
    Kernel::ResetCounters();  // starts the block log
  }

  int32_t Save(SaveHost &host, int32_t bitsPerPixel, int32_t format, int32_t flags = 0,
               int32_t *flagsAfter = nullptr) {
    io = host.WrapIo(settings);
    SaveRequest r = host.Request("out.ras", bitsPerPixel, format, &io, flags);
    int32_t result = host.Save(&r);
    if (flagsAfter) *flagsAfter = r.flags;
    return result;
  }
  Bytes File() { return fs.files["out.ras"]; }
  Bytes FileFrom(size_t offset) {
    const Bytes &f = fs.files["out.ras"];
    return offset <= f.size() ? Bytes(f.begin() + (ptrdiff_t)offset, f.end()) : Bytes();
  }

  // After a successful convertBegin: one convertEnd, last of all, with every
  // block returned and the file (if opened) closed once before it.
  void ExpectHandedBack(const SaveHost &host) {
    ASSERT_FALSE(host.events.empty());
    EXPECT_TRUE(host.EndIsLast());
    EXPECT_TRUE(host.endArgsOk);
    const SaveEvent &end = host.events.back();
    EXPECT_EQ(end.liveBlocks, baselineBlocks) << "freed before convertEnd";
    EXPECT_EQ(end.value, 0) << "file closed before convertEnd";
    int opens = 0, closes = 0;
    for (const SaveEvent &e : host.events) {
      if (e.kind == Kind::Open && e.result != -1) opens++;
      if (e.kind == Kind::Close) {
        closes++;
        EXPECT_EQ(e.liveBlocks, baselineBlocks) << "freed before the close";
      }
      EXPECT_NE(e.kind, Kind::Read);
      EXPECT_NE(e.kind, Kind::Seek);
    }
    EXPECT_EQ(closes, opens);
  }
  // Refused before the file: convertBegin, then convertEnd, nothing else.
  void ExpectRefusedBeforeOpen(const SaveHost &host) {
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0].kind, Kind::Begin);
    EXPECT_EQ(host.events[1].kind, Kind::End);
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_TRUE(BlockLog().empty());
  }
};

// Header, colour map and image data, and the exact writes, for each depth
// and type.  The header states the bytes that follow: stride × height for
// the standard type, the encoded length for the byte-encoded type.
struct LayoutCase {
  const char *what;
  int32_t width, height, depth, colors, format;
  uint32_t dataOffset, stride;
  std::vector<int32_t> writes;  // byte-encoded: the header write, then the stream (-1: any)
};

TEST_F(SaveTest, LayoutAndWriteSequence) {
  const LayoutCase cases[] = {
      {"5x3 at 8 bits, 4 colours: one write", 5, 3, 8, 4, STD, 44, 6, {62}},
      {"200x400: two blocks and the rest", 200, 400, 8, 2, STD, 38, 200, {32768, 32768, 14502}},
      {"exactly 65536 bytes: last write of 0", 368, 178, 8, 0, STD, 32, 368, {32768, 32768, 0}},
      {"3x2 at 24 bits: stride 10, 52 bytes", 3, 2, 24, 0, STD, 32, 10, {52}},
      {"3x2 at 32 bits", 3, 2, 32, 0, STD, 32, 12, {56}},
      {"10x7 at 1 bit", 10, 7, 1, 2, STD, 38, 2, {52}},
      {"5x3 at 4 bits", 5, 3, 4, 16, STD, 80, 4, {92}},
      {"13x5 at 24 bits", 13, 5, 24, 0, STD, 32, 40, {232}},
      {"13x5 at 8 bits, 256 colours", 13, 5, 8, 256, STD, 800, 14, {870}},
      {"8 bits, colour count 0: rows from 32", 4, 2, 8, 0, STD, 32, 4, {40}},
      {"rows longer than a block", 20000, 3, 24, 0, STD, 32, 60000,
       {32768, 32768, 32768, 32768, 32768, 16192}},
      {"6x4 byte-encoded", 6, 4, 8, 2, RLE, 38, 6, {38, -1}},
      {"10x7 1 bit byte-encoded", 10, 7, 1, 2, RLE, 38, 2, {38, -1}},
      {"13x5 24 bits byte-encoded", 13, 5, 24, 0, RLE, 32, 40, {32, -1}},
      {"3x2 32 bits byte-encoded", 3, 2, 32, 0, RLE, 32, 12, {32, -1}},
      {"13x5 8 bits 256 colours byte-encoded", 13, 5, 8, 256, RLE, 800, 14, {800, -1}},
      {"200x400 byte-encoded", 200, 400, 8, 2, RLE, 38, 200, {38, -1}},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.what);
    fs.Reset();
    SaveHost host;
    host.SetImage(c.width, c.height, c.depth, c.colors, (uint32_t)c.width);
    ASSERT_EQ(Save(host, c.depth, c.format), 1);
    ExpectHandedBack(host);

    Bytes file = File();
    ASSERT_GE(file.size(), c.dataOffset);
    Bytes data(file.begin() + c.dataOffset, file.end());
    Bytes image = host.ExpectedImage();
    ASSERT_EQ(image.size(), c.stride * (size_t)c.height);
    bool encoded = c.format == RLE;
    uint32_t length = (uint32_t)data.size();
    uint32_t mapLength = c.depth <= 8 ? 3 * (uint32_t)c.colors : 0;
    Bytes header = RasHeader((uint32_t)c.width, (uint32_t)c.height, (uint32_t)c.depth, length,
                             encoded ? 2 : 1, mapLength ? 1 : 0, mapLength);
    EXPECT_EQ(Hex(Bytes(file.begin(), file.begin() + 32)), Hex(header));
    EXPECT_EQ(Hex(Bytes(file.begin() + 32, file.begin() + c.dataOffset)), Hex(host.ExpectedMap()));
    if (encoded) {
      Bytes decoded;
      ASSERT_TRUE(DecodeTokens(data, &decoded));
      EXPECT_TRUE(decoded == image) << "decoded stream differs";
    } else {
      EXPECT_EQ(length, c.stride * (uint32_t)c.height);
      EXPECT_TRUE(data == image) << "rows differ";
    }

    std::vector<int32_t> writes = c.writes;
    if (encoded) writes[1] = (int32_t)length;
    EXPECT_EQ(host.Writes(), writes);
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < c.height; ++i) rows.push_back(i);
    EXPECT_EQ(host.RowsAsked(), rows);
    EXPECT_TRUE(host.rowArgsOk);
    EXPECT_EQ(host.beginDepth, c.depth);
    EXPECT_EQ(host.beginRowCount, 1);

    // Opened for reading and writing, created when missing, never
    // truncated; every call through the caller's own table.
    ASSERT_FALSE(fs.calls.empty());
    EXPECT_EQ(fs.calls[0].op, IoCall::Open);
    EXPECT_EQ(fs.calls[0].handle, 0x102);
    EXPECT_EQ(fs.calls[0].a, 0x80);
    for (const IoCall &call : fs.calls) EXPECT_EQ(call.user, fs.UserValue(call.op));
    // The byte-encoded type converts every row before the first write.
    if (encoded) {
      const std::vector<SaveEvent> &e = host.events;
      ASSERT_EQ(e.size(), (size_t)c.height + 6);
      EXPECT_EQ(e[1].kind, Kind::Open);
      EXPECT_EQ(e[2 + c.height].kind, Kind::Write);
    }
  }
}

// The work buffers, their sizes and order, on both paths.
TEST_F(SaveTest, WorkBuffersAndRowDestinations) {
  {
    SCOPED_TRACE("byte-encoded 6x4: 48, 24 and 6 bytes, all freed encoded buffer first");
    SaveHost host;
    host.SetImage(6, 4, 8, 2);
    ASSERT_EQ(Save(host, 8, RLE), 1);
    EXPECT_EQ(BlockLog(), (std::vector<int32_t>{32768, 48, 24, 6, -48, -24, -6, -32768}));
    ASSERT_EQ(host.rowDestinations.size(), 4u);
    for (uint8_t *d : host.rowDestinations) {
      EXPECT_EQ(d, host.rowDestinations[0]) << "one own row buffer";
      EXPECT_NE(d, host.rowBuffer.data()) << "not the host's row buffer";
    }
    EXPECT_EQ(host.events[2].liveBlocks, baselineBlocks + 4) << "all allocated before the first row";
    // The last byte of the last row survives the round trip.
    Bytes decoded;
    ASSERT_TRUE(DecodeTokens(FileFrom(38), &decoded));
    ASSERT_EQ(decoded.size(), 24u);
    EXPECT_EQ(decoded.back(), host.rows[3][5]);
    ExpectHandedBack(host);
  }
  Kernel::ResetCounters();
  {
    SCOPED_TRACE("standard: the output block only, rows into the host's buffer");
    SaveHost host;
    host.SetImage(5, 3, 8, 4);
    ASSERT_EQ(Save(host, 8, STD), 1);
    EXPECT_EQ(BlockLog(), (std::vector<int32_t>{32768, -32768}));
    for (uint8_t *d : host.rowDestinations) EXPECT_EQ(d, host.rowBuffer.data());
    ExpectHandedBack(host);
  }
}

// A host that writes only the pixel bytes of a row of odd length: the own
// row buffer of the byte-encoded path gives 0 for the pad byte; the standard
// path writes the host's buffer as it stands.
TEST_F(SaveTest, PadByteTheHostLeavesAlone) {
  for (int32_t format : {RLE, STD}) {
    SCOPED_TRACE(format);
    fs.Reset();
    SaveHost host;
    host.SetImage(5, 2, 8, 0);
    host.rows[0].resize(5);
    host.rows[1].resize(5);
    ASSERT_EQ(Save(host, 8, format), 1);
    Bytes data = FileFrom(32);
    if (format == RLE) { ASSERT_TRUE(DecodeTokens(Bytes(data), &data)); }
    ASSERT_EQ(data.size(), 12u);
    uint8_t pad = format == RLE ? 0x00 : 0xCC;
    EXPECT_EQ(data[5], pad);
    EXPECT_EQ(data[11], pad);
    EXPECT_TRUE(std::equal(host.rows[1].begin(), host.rows[1].end(), data.begin() + 6));
    ExpectHandedBack(host);
  }
}

// Row order 4 means row 0 is the bottom row: rows are asked from the last
// up so that the file receives the top row first.
TEST_F(SaveTest, RowOrderPutsTopRowFirst) {
  struct {
    int32_t rowOrder;
    std::vector<int32_t> asked;
  } cases[] = {{4, {2, 1, 0}}, {1, {0, 1, 2}}, {0, {0, 1, 2}}, {2, {0, 1, 2}}, {-4, {0, 1, 2}}};
  for (auto &c : cases)
    for (int32_t format : {STD, RLE}) {
      SCOPED_TRACE(testing::Message() << "rowOrder " << c.rowOrder << " format " << format);
      fs.Reset();
      SaveHost host;
      host.SetImage(4, 3, 8, 2);
      host.source.bitmap.rowOrder = c.rowOrder;
      ASSERT_EQ(Save(host, 8, format), 1);
      EXPECT_EQ(host.RowsAsked(), c.asked);
      Bytes data = FileFrom(38);
      if (format == RLE) { ASSERT_TRUE(DecodeTokens(Bytes(data), &data)); }
      EXPECT_TRUE(data == host.ExpectedImage());
      EXPECT_EQ(Hex(Bytes(data.begin(), data.begin() + 4)), Hex(host.rows[c.asked[0]]));
    }
}

// 24 and 32 bits set 0x1000 in the request's flags; whatever convertBegin
// does to its copy is stored back and handed to every convertRow, also when
// convertBegin or a later step fails.
TEST_F(SaveTest, FlagsWrittenBack) {
  for (int32_t depth : {1, 4, 8, 24, 32})
    for (int path = 0; path < 3; ++path) {  // success, convertBegin 0, open fails
      SCOPED_TRACE(testing::Message() << "depth " << depth << " path " << path);
      fs.failOpen = path == 2;
      SaveHost host;
      host.SetImage(3, 2, depth, depth <= 8 ? 2 : 0);
      host.beginFlagsXor = 0x4;
      host.beginResult = path == 1 ? 0 : 1;
      int32_t after = 0;
      int32_t result = Save(host, depth, STD, 0x21, &after);
      int32_t seen = depth > 8 ? 0x1021 : 0x21;
      EXPECT_EQ(result, path == 0 ? 1 : path == 1 ? 0 : RESULT_CREATE_FAILED);
      EXPECT_EQ(host.beginFlags, seen);
      EXPECT_EQ(after, seen ^ 0x4);
      for (int32_t f : host.rowFlags) EXPECT_EQ(f, seen ^ 0x4);
      ExpectHandedBack(host);
    }
  fs.ResetFaults();
}

TEST_F(SaveTest, ConvertBeginResult) {
  struct {
    int32_t begin, result;
  } cases[] = {{1, 1}, {2, 1}, {0x7FFFFFFF, 1}, {0, 0}, {-7, -7}, {(int32_t)0x80000000, (int32_t)0x80000000}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.begin);
    fs.Reset();
    Kernel::ResetCounters();
    SaveHost host;
    host.SetImage(5, 3, 8, 4);
    host.beginResult = c.begin;
    EXPECT_EQ(Save(host, 8, RLE), c.result);
    if (c.begin < 1) {
      ExpectRefusedBeforeOpen(host);
      EXPECT_TRUE(fs.files.empty());
    } else {
      EXPECT_EQ(host.Count(Kind::Row), 3);
      ExpectHandedBack(host);
    }
  }
}

// Refused depths: no host function, no file.
TEST_F(SaveTest, DepthRefusedBeforeAnything) {
  for (int32_t depth : {16, 2, 0, -1, 33, 0x108}) {
    SCOPED_TRACE(depth);
    SaveHost host;
    host.SetImage(3, 2, 8, 2);
    int32_t after = 0;
    EXPECT_EQ(Save(host, depth, STD, 0x21, &after), RESULT_BAD_BITS_PER_PIXEL);
    EXPECT_EQ(after, 0x21);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(fs.calls.empty());
  }
}

TEST_F(SaveTest, OpenFailure) {
  fs.failOpen = true;
  for (int32_t format : {STD, RLE}) {
    SaveHost host;
    host.SetImage(5, 3, 8, 4);
    EXPECT_EQ(Save(host, 8, format), RESULT_CREATE_FAILED);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[1].kind, Kind::Open);
    EXPECT_EQ(host.Count(Kind::Close), 0);
    EXPECT_TRUE(BlockLog().empty());
    ExpectHandedBack(host);
  }
  fs.ResetFaults();
}

// convertRow failing on the sixth row of the range: its result comes back
// unchanged, no seventh row is asked for, nothing more is written.
TEST_F(SaveTest, ConvertRowFailsOnSixthRow) {
  for (int32_t format : {STD, RLE})
    for (int32_t failure : {0, 2, -1, 0x7777}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " result " << failure);
      Kernel::ResetCounters();
      SaveHost host;
      host.SetImage(8, 10, 8, 2);
      host.source.bitmap.rowOrder = 4;
      host.failRowAt = 6;
      host.failRowResult = failure;
      EXPECT_EQ(Save(host, 8, format), failure);
      EXPECT_EQ(host.RowsAsked(), (std::vector<int32_t>{9, 8, 7, 6, 5, 4}));
      EXPECT_TRUE(host.Writes().empty());
      if (format == RLE)
        EXPECT_EQ(BlockLog(), (std::vector<int32_t>{32768, 160, 80, 8, -160, -80, -8, -32768}));
      else
        EXPECT_EQ(BlockLog(), (std::vector<int32_t>{32768, -32768}));
      ExpectHandedBack(host);
    }
}

// A write that does not report the count asked ends the save with -5, at
// once: no further row and no further write.
TEST_F(SaveTest, WriteFaults) {
  struct {
    const char *what;
    int32_t format;
    int shortAt, failAt;
    size_t rowsAsked;
    std::vector<int32_t> writes;
  } cases[] = {
      // (32768 - 38) / 200: the block fills during row 163.
      {"first block one byte short", STD, 1, 0, 164, {32768}},
      {"first block -1", STD, 0, 1, 164, {32768}},
      {"second block -1", STD, 0, 2, 328, {32768, 32768}},
      {"last write short", STD, 3, 0, 400, {32768, 32768, 14502}},
      {"header write -1", RLE, 0, 1, 400, {38}},
      {"header write short", RLE, 1, 0, 400, {38}},
      {"encoded write short", RLE, 2, 0, 400, {38, -1}},
      {"encoded write -1", RLE, 0, 2, 400, {38, -1}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs.ResetLog();
    fs.shortWriteAt = c.shortAt;
    fs.failWriteAt = c.failAt;
    SaveHost host;
    host.SetImage(200, 400, 8, 2);
    EXPECT_EQ(Save(host, 8, c.format), RESULT_WRITE_FAILED);
    EXPECT_EQ(host.RowsAsked().size(), c.rowsAsked);
    std::vector<int32_t> writes = host.Writes();
    if (c.writes.size() == 2 && c.writes[1] == -1 && writes.size() == 2) writes[1] = -1;
    EXPECT_EQ(writes, c.writes);
    ExpectHandedBack(host);
  }
  fs.ResetFaults();
}

// Each allocation fails in turn: -1, with the buffers obtained so far freed
// latest first, then the file closed and the conversion handed back.
TEST_F(SaveTest, AllocationFailuresInTurn) {
  struct {
    int32_t format;
    std::vector<std::vector<int32_t>> logs;  // block log when allocation k fails
  } paths[] = {
      {STD, {{}}},
      {RLE, {{}, {32768, -32768}, {32768, 48, -48, -32768}, {32768, 48, 24, -24, -48, -32768}}},
  };
  for (auto &p : paths) {
    for (size_t k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << "format " << p.format << " allocation " << k);
      Kernel::ResetCounters();
      SaveHost host;
      host.SetImage(6, 4, 8, 2);
      Kernel::FailAllocation((int32_t)k);
      int32_t result = Save(host, 8, p.format);
      Kernel::FailAllocation(0);
      ExpectHandedBack(host);
      if (k > p.logs.size()) {
        EXPECT_EQ(result, 1) << "only " << p.logs.size() << " allocations expected";
        break;
      }
      EXPECT_EQ(result, RESULT_NO_MEMORY);
      EXPECT_EQ(BlockLog(), p.logs[k - 1]);
      EXPECT_TRUE(host.RowsAsked().empty());
      EXPECT_TRUE(host.Writes().empty());
      EXPECT_EQ(host.Count(Kind::Close), 1) << "the created file is closed";
    }
  }
}

// Sizes past 32 bits give -1 like a failed allocation, never a short buffer:
// nothing larger than the output block is asked of the kernel.
TEST_F(SaveTest, SizesThatDoNotFit) {
  struct {
    const char *what;
    int32_t width, height, format;
  } cases[] = {
      {"standard, stride x height past 2 GiB", 65535, 8193, STD},
      {"byte-encoded, twice the image past 2 GiB", 65535, 4097, RLE},
      {"byte-encoded, the image past 2 GiB", 65535, 8193, RLE},
      {"byte-encoded, the largest image", 65535, 65535, RLE},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    Kernel::ResetCounters();
    SaveHost host;
    host.SetImage(1, 1, 32, 0);  // one small row buffer; no row is asked for
    host.source.bitmap.height = host.converted.height = c.height;
    host.converted.width = c.width;
    EXPECT_EQ(Save(host, 32, c.format), RESULT_NO_MEMORY);
    EXPECT_EQ(BlockLog(), (std::vector<int32_t>{32768, -32768}));
    EXPECT_TRUE(host.RowsAsked().empty());
    EXPECT_TRUE(host.Writes().empty());
    ExpectHandedBack(host);
  }
}

// What convertBegin left cannot be written: refused after convertEnd and
// before the file is opened.  Heights must agree (the rows are counted in
// the source, the header's height is the converted one), dimensions must
// fit the header's 16 bits and be at least 1.
TEST_F(SaveTest, ConversionRefusedBeforeOpen) {
  struct {
    const char *what;
    int32_t width, convertedHeight, sourceHeight, depth, colors, format;
    bool giveRowBuffer, givePalette, giveConverted;
    int32_t result;
  } cases[] = {
      {"width 65536", 65536, 2, 2, 8, 2, STD, true, true, true, RESULT_BAD_FORMAT},
      {"height 65536", 4, 65536, 65536, 8, 2, RLE, true, true, true, RESULT_BAD_FORMAT},
      {"width 0", 0, 2, 2, 8, 2, STD, true, true, true, RESULT_BAD_FORMAT},
      {"height 0", 4, 0, 0, 8, 2, RLE, true, true, true, RESULT_BAD_FORMAT},
      {"negative width", -4, 2, 2, 24, 0, STD, true, true, true, RESULT_BAD_FORMAT},
      {"converted taller than source", 4, 3, 2, 8, 2, STD, true, true, true, RESULT_BAD_FORMAT},
      {"converted shorter than source", 4, 2, 3, 8, 2, RLE, true, true, true, RESULT_BAD_FORMAT},
      {"257 colours", 4, 2, 2, 8, 257, STD, true, true, true, RESULT_BAD_FORMAT},
      {"negative colour count", 4, 2, 2, 8, -1, STD, true, true, true, RESULT_BAD_FORMAT},
      {"no converted bitmap", 4, 2, 2, 8, 2, STD, true, true, false, RESULT_NULL_RECORD},
      {"no host row buffer, standard", 4, 2, 2, 8, 2, STD, false, true, true, RESULT_NULL_RECORD},
      {"no palette block for 2 colours", 4, 2, 2, 8, 2, RLE, true, false, true, RESULT_NULL_RECORD},
      // What the save does not need may be missing.
      {"largest dimensions pass the check", 65535, 65535, 65535, 1, 2, STD, true, true, true, 1},
      {"no host row buffer, byte-encoded", 4, 2, 2, 8, 2, RLE, false, true, true, 1},
      {"no palette block at 24 bits", 4, 2, 2, 24, 5, STD, true, false, true, 1},
      {"no palette block, 0 colours", 4, 2, 2, 8, 0, STD, true, false, true, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs.Reset();
    Kernel::ResetCounters();
    SaveHost host;
    bool passes = c.result == 1;
    host.SetImage(passes && c.width < 100 ? c.width : 2, 2, c.depth, 0);
    if (passes && c.width > 100) host.failRowAt = 1;  // stop at once: no 512 MiB of rows
    host.SetPalette(c.colors);
    host.converted.width = c.width;
    host.converted.height = c.convertedHeight;
    host.source.bitmap.height = c.sourceHeight;
    host.giveRowBuffer = c.giveRowBuffer;
    host.givePalette = c.givePalette;
    host.giveConverted = c.giveConverted;
    int32_t result = Save(host, c.depth, c.format);
    if (passes) {
      EXPECT_EQ(result, c.width > 100 ? 0 : 1);
      EXPECT_EQ(host.Count(Kind::Open), 1);
      ExpectHandedBack(host);
    } else {
      EXPECT_EQ(result, c.result);
      ExpectRefusedBeforeOpen(host);
    }
  }
}

// A null bitmap or host function: -13 before any host function or file.
TEST_F(SaveTest, NullRecords) {
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    SaveHost host;
    host.SetImage(3, 2, 8, 2);
    io = host.WrapIo(settings);
    SaveRequest r = host.Request("out.ras", 24, STD, &io);
    if (which == 0) r.bitmap = nullptr;
    if (which == 1) r.convertBegin = nullptr;
    if (which == 2) r.convertEnd = nullptr;
    if (which == 3) r.convertRow = nullptr;
    EXPECT_EQ(host.Save(&r), RESULT_NULL_RECORD);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(fs.calls.empty());
  }
  EXPECT_EQ(ThePlugin().save(nullptr), RESULT_NULL_RECORD);
}

// The open asks for no truncation: a longer existing file keeps its tail.
TEST_F(SaveTest, ExistingLongerFileKeepsItsTail) {
  fs.files["out.ras"] = Bytes(100, 0x77);
  SaveHost host;
  host.SetImage(5, 3, 8, 4);
  ASSERT_EQ(Save(host, 8, STD), 1);
  Bytes file = File();
  ASSERT_EQ(file.size(), 100u);
  EXPECT_EQ(HeaderField(file, 0), 0x59A66A95u);
  EXPECT_EQ(file[61], host.rows[2][5]);
  EXPECT_EQ(file[62], 0x77);
}

}  // namespace
