// Exhaustive fault sweeps through the real DLL: for a load and a save of
// each depth and type, every allocation fails in turn, and every I/O call
// (seeks included) fails in turn in each way the host's functions can fail.  Then sizes that
// wrap 32-bit products, refused before anything is allocated.
#include <string.h>
#include <windows.h>

#include "support/fixture.h"
#include "support/load_host.h"
#include "support/runtime_thread.h"
#include "support/save_host.h"

namespace {

using Kind = SaveEvent::Kind;
const int32_t STD = FORMAT_SUN_RASTER, RLE = FORMAT_SUN_RASTER_RLE;

struct LoadFile {
  const char *what;
  Bytes file;
  bool hasMap;  // a colour map is read after the header fields
};

Bytes Pixels(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(i % 7 == 0 ? 0x80 : i * 13);
  return b;
}

// A file of each depth, standard and byte-encoded, with and without a map,
// padded and unpadded rows, the red-green-blue type, and a raw map, which
// is not read but sought past.
std::vector<LoadFile> LoadFiles() {
  std::vector<LoadFile> f;
  const Bytes encoded = {0x80, 0x03, 0x41, 0x80, 0x00, 0x42, 0x80, 0x10, 0x43, 0x01, 0x80, 0x00};
  const int depths[] = {1, 4, 8, 24, 32};
  for (int d : depths) {
    uint32_t stride = d == 1 ? 2 : d == 4 ? 4 : d == 8 ? 6 : d == 24 ? 16 : 20;  // width 5, padded
    bool map = d <= 8;
    Bytes cmap = map ? Pixels(d == 1 ? 6 : 12) : Bytes();
    f.push_back({"standard", RasFile(RasHeader(5, 3, d, 0, 1, map, (uint32_t)cmap.size()), cmap, Pixels(3 * stride)), map});
    f.push_back({"byte-encoded", RasFile(RasHeader(5, 3, d, 0, 2, map, (uint32_t)cmap.size()), cmap, encoded), map});
  }
  f.push_back({"8-bit unpadded, no map", RasFile(RasHeader(5, 3, 8, 15, 1, 0, 0), {}, Pixels(15)), false});
  f.push_back({"24-bit red-green-blue", RasFile(RasHeader(2, 2, 24, 12, 3, 0, 0), {}, Pixels(12)), false});
  f.push_back({"8-bit raw map", RasFile(RasHeader(5, 3, 8, 18, 1, 2, 6), Pixels(6), Pixels(18)), false});
  f.push_back({"8-bit raw map, byte-encoded", RasFile(RasHeader(5, 3, 8, 0, 2, 2, 6), Pixels(6), encoded), false});
  return f;
}

// No row delivered, and the bitmap as the host left it: no palette handed
// over, no member written.
void ExpectNothingDelivered(const LoadOutcome &o) {
  EXPECT_TRUE(o.rows.empty());
  EXPECT_EQ(o.paletteCount, -1) << "palette handed over";
  EXPECT_EQ(o.bitmap.colorCount, HOST_COLOR_COUNT);
  EXPECT_EQ(o.bitmap.rowOrder, HOST_ROW_ORDER);
  EXPECT_EQ(o.bitmap.colorOrder, HOST_COLOR_ORDER);
  EXPECT_TRUE(o.bitmapOthersIntact);
}

class FaultSweep : public PluginTest {
 protected:
  LoadOutcome Load(const Bytes &file, int32_t readBufferSize) {
    LoadOutcome o = RunLoad(fs, settings, SetupFor(file, readBufferSize), 1);
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << "heap damaged";
    return o;
  }
  void ClearFaults() {
    fs.ResetFaults();
    Kernel::FailAllocation(0);
  }
  // One conversion handed back, last of all, with our blocks returned and
  // the file closed; no read or seek; nothing written or converted after
  // the first failed call.
  void ExpectCleanSave(const SaveHost &host) {
    EXPECT_TRUE(host.EndIsLast());
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.back().liveBlocks, baselineBlocks) << "freed before convertEnd";
    EXPECT_EQ(host.openFiles, 0) << "closed before convertEnd";
    bool failed = false;
    for (const SaveEvent &e : host.events) {
      EXPECT_NE(e.kind, Kind::Read);
      EXPECT_NE(e.kind, Kind::Seek);
      if (failed) { EXPECT_TRUE(e.kind == Kind::Close || e.kind == Kind::End) << "call after the fault"; }
      if ((e.kind == Kind::Write && e.result != e.value) || (e.kind == Kind::Row && e.result != 1) ||
          (e.kind == Kind::Open && e.result == -1))
        failed = true;
    }
  }
};

struct SaveCase {
  int32_t depth, width, format;
};

// Every depth on both paths, each image more than one 32 KB block.
std::vector<SaveCase> SaveCases() {
  std::vector<SaveCase> c;
  const int32_t widths[][2] = {{1, 1600}, {4, 400}, {8, 199}, {24, 67}, {32, 50}};
  for (auto &w : widths)
    for (int32_t format : {STD, RLE}) c.push_back({w[0], w[1], format});
  return c;
}

void SetSaveImage(SaveHost *host, const SaveCase &c) {
  host->SetImage(c.width, 200, c.depth, c.depth <= 8 ? 1 << (c.depth < 8 ? c.depth : 7) : 0);
}

// One save of the case's image as "out.ras" through the host and `settings`.
int32_t SaveOnce(SaveHost &host, const SaveCase &c, const ThreadSettings &settings) {
  SetSaveImage(&host, c);
  ThreadSettings io = host.WrapIo(settings);
  SaveRequest r = host.Request("out.ras", c.depth, c.format, &io);
  return host.Save(&r);
}

}  // namespace

// Allocation k fails, for every k a load makes: -1 before any row, nothing
// kept, the file closed; one more and the load succeeds.
TEST_F(FaultSweep, LoadAllocationFailureAtEachAllocation) {
  for (const LoadFile &f : LoadFiles()) {
    SCOPED_TRACE(testing::Message() << f.what << ", depth " << SummaryOf(f.file).bitsPerPixel);
    int32_t before = Kernel::Allocations();
    ASSERT_EQ(Load(f.file, 7).result, RESULT_SUCCESS);
    int32_t allocations = Kernel::Allocations() - before;
    EXPECT_GE(allocations, 2);
    for (int32_t k = 1; k <= allocations + 1; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k);
      Kernel::FailAllocation(k);
      LoadOutcome o = Load(f.file, 7);
      Kernel::FailAllocation(0);
      EXPECT_EQ(o.result, k <= allocations ? RESULT_NO_MEMORY : RESULT_SUCCESS);
      if (k <= allocations) { EXPECT_TRUE(o.rows.empty()); }
      ASSERT_FALSE(o.calls.empty());
      EXPECT_EQ(o.calls.back().op, IoCall::Close);
      ExpectClean();
    }
  }
}

// Read k comes up one byte short, or returns -1, for every read a load
// makes.  The header fields and the colour map must arrive whole (-7, and
// the file closed at once); the reads of pixel data are not examined, so
// the load then finishes with every row.  An open of -1 gives -10 alone.
TEST_F(FaultSweep, LoadIoFaultAtEachCall) {
  for (const LoadFile &f : LoadFiles()) {
    SCOPED_TRACE(testing::Message() << f.what << ", depth " << SummaryOf(f.file).bitsPerPixel);
    LoadOutcome clean = Load(f.file, 7);  // 7: several refills
    ASSERT_EQ(clean.result, RESULT_SUCCESS);
    int reads = 0;
    for (const IoCall &c : clean.calls) reads += c.op == IoCall::Read;
    EXPECT_GE(reads, 3);  // the fields, the first fill, a refill at least
    for (int k = 1; k <= reads; ++k) {
      for (bool fail : {false, true}) {
        SCOPED_TRACE(testing::Message() << (fail ? "read -1 at " : "short read at ") << k);
        (fail ? fs.failReadAt : fs.shortReadAt) = k;
        LoadOutcome o = Load(f.file, 7);
        ClearFaults();
        bool checked = k == 1 || (k == 2 && f.hasMap);
        if (checked) {
          EXPECT_EQ(o.result, RESULT_READ_FAILED);
          EXPECT_TRUE(o.rows.empty());
          ASSERT_GE(o.calls.size(), 2u);
          EXPECT_EQ(o.calls[o.calls.size() - 2].op, IoCall::Read) << "closed right after the failed read";
        } else {
          EXPECT_EQ(o.result, RESULT_SUCCESS);
          EXPECT_EQ(o.rows.size(), clean.rows.size());
        }
        EXPECT_EQ(o.calls.back().op, IoCall::Close);
        ExpectClean();
      }
    }
    fs.failOpen = true;
    LoadOutcome o = Load(f.file, 7);
    ClearFaults();
    EXPECT_EQ(o.result, RESULT_OPEN_FAILED);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].op, IoCall::Open);
    EXPECT_TRUE(o.rows.empty());
    ExpectClean();
  }
}

// Seek k returns -1, for every seek a load makes (the size, the fields, past
// a raw map, the padding test, the data start): -7 before the bitmap is
// touched or a row delivered, the file closed right after the failed seek.
TEST_F(FaultSweep, LoadSeekFailureAtEachCall) {
  for (const LoadFile &f : LoadFiles()) {
    SCOPED_TRACE(testing::Message() << f.what << ", depth " << SummaryOf(f.file).bitsPerPixel);
    LoadOutcome clean = Load(f.file, 7);
    ASSERT_EQ(clean.result, RESULT_SUCCESS);
    int seeks = 0;
    for (const IoCall &c : clean.calls) seeks += c.op == IoCall::Seek;
    EXPECT_GE(seeks, 3);  // the size, the fields, the data start at least
    for (int k = 1; k <= seeks; ++k) {
      SCOPED_TRACE(testing::Message() << "seek -1 at " << k);
      fs.failSeekAt = k;
      LoadOutcome o = Load(f.file, 7);
      ClearFaults();
      EXPECT_EQ(o.result, RESULT_READ_FAILED);
      ExpectNothingDelivered(o);
      ASSERT_GE(o.calls.size(), 2u);
      const IoCall &failed = o.calls[o.calls.size() - 2];
      EXPECT_TRUE(failed.op == IoCall::Seek && failed.result == -1) << "closed right after the failed seek";
      EXPECT_EQ(fs.Count(IoCall::Seek), k) << "a seek after the failed one";
      EXPECT_EQ(o.calls.back().op, IoCall::Close);
      ExpectClean();
    }
  }
}

// Allocation k fails, for every k a save makes: -1 before any row or write.
TEST_F(FaultSweep, SaveAllocationFailureAtEachAllocation) {
  for (const SaveCase &c : SaveCases()) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, format " << c.format);
    int32_t allocations = 0;
    {
      SaveHost host;
      int32_t before = Kernel::Allocations();
      ASSERT_EQ(SaveOnce(host, c, settings), RESULT_SUCCESS);
      allocations = Kernel::Allocations() - before;
    }
    for (int32_t k = 1; k <= allocations + 1; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k);
      fs.Reset();
      SaveHost host;
      Kernel::FailAllocation(k);
      int32_t result = SaveOnce(host, c, settings);
      Kernel::FailAllocation(0);
      EXPECT_EQ(result, k <= allocations ? RESULT_NO_MEMORY : RESULT_SUCCESS);
      if (k <= allocations) {
        EXPECT_TRUE(host.RowsAsked().empty());
        EXPECT_TRUE(host.Writes().empty());
      }
      ExpectCleanSave(host);
      ExpectClean();
    }
  }
}

// Write k stores one byte less, or returns -1, for every write a save makes:
// -5, and nothing is converted or written after it.  An open of -1 gives
// -14 with nothing written.
TEST_F(FaultSweep, SaveIoFaultAtEachCall) {
  for (const SaveCase &c : SaveCases()) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, format " << c.format);
    size_t writes = 0;
    {
      SaveHost host;
      ASSERT_EQ(SaveOnce(host, c, settings), RESULT_SUCCESS);
      writes = host.Writes().size();
      EXPECT_GE(writes, 2u);
    }
    for (int k = 1; k <= (int)writes; ++k) {
      for (bool fail : {false, true}) {
        SCOPED_TRACE(testing::Message() << (fail ? "write -1 at " : "short write at ") << k);
        fs.Reset();
        (fail ? fs.failWriteAt : fs.shortWriteAt) = k;
        SaveHost host;
        int32_t result = SaveOnce(host, c, settings);
        ClearFaults();
        EXPECT_EQ(result, RESULT_WRITE_FAILED);
        EXPECT_EQ(host.Writes().size(), (size_t)k) << "a write after the failed one";
        ExpectCleanSave(host);
        ExpectClean();
      }
    }
    fs.Reset();
    fs.failOpen = true;
    SaveHost host;
    int32_t result = SaveOnce(host, c, settings);
    ClearFaults();
    EXPECT_EQ(result, RESULT_CREATE_FAILED);
    EXPECT_TRUE(host.Writes().empty());
    EXPECT_TRUE(host.RowsAsked().empty());
    ExpectCleanSave(host);
    ExpectClean();
  }
}

// Values whose products wrap 32 bits, in the summary, the bitmap or the
// converted bitmap: refused with a clear code before any work buffer is
// taken, nothing delivered, nothing kept.
TEST_F(FaultSweep, LoadSizesThatWrapAreRefused) {
  struct Case {
    const char *what;
    int32_t type, width, height, depth, bitmapHeight, result;
  };
  const Case cases[] = {
      {"65535 x 65535 at 32 bits, byte-encoded", 2, 65535, 65535, 32, 65535, RESULT_NO_MEMORY},
      {"width 0x7FFFFFFF at 32 bits", 1, 0x7FFFFFFF, 1, 32, 1, RESULT_NO_MEMORY},
      {"width 0x7FFFFFFF at 24 bits, byte-encoded", 2, 0x7FFFFFFF, 1, 24, 1, RESULT_NO_MEMORY},
      {"width 0x7FFFFFFF at 8 bits", 1, 0x7FFFFFFF, 1, 8, 1, RESULT_NO_MEMORY},
      {"negative width", 1, -1, 2, 8, 2, RESULT_NO_MEMORY},
      {"negative width at 1 bit", 2, INT32_MIN, 2, 1, 2, RESULT_NO_MEMORY},
      {"bitmap height 0x7FFFFFFF, byte-encoded", 2, 4, 0x7FFFFFFF, 8, 0x7FFFFFFF, RESULT_NO_MEMORY},
      {"depth 0x7FFFFFFF", 1, 4, 2, 0x7FFFFFFF, 2, RESULT_BAD_FORMAT},
      {"negative depth", 2, 4, 2, -8, 2, RESULT_BAD_FORMAT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LoadSetup setup = SetupFor(RasFile(RasHeader(4, 2, 8, 8, c.type, 0, 0), {}, Pixels(8)));
    setup.summary.width = c.width;
    setup.summary.height = c.height;
    setup.summary.bitsPerPixel = c.depth;
    setup.bitmapHeight = c.bitmapHeight;
    int32_t before = Kernel::Allocations();
    LoadOutcome o = RunLoad(fs, settings, setup, 1);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(Kernel::Allocations(), before) << "nothing allocated";
    EXPECT_TRUE(o.rows.empty());
    ExpectClean();
  }
  // Negative heights deliver no row and need no image.
  for (int32_t height : {-1, INT32_MIN}) {
    SCOPED_TRACE(height);
    LoadSetup setup = SetupFor(RasFile(RasHeader(4, 2, 8, 8, 2, 0, 0), {}, Pixels(8)));
    setup.summary.height = height;
    setup.bitmapHeight = height;
    LoadOutcome o = RunLoad(fs, settings, setup, 1);
    EXPECT_EQ(o.result, RESULT_SUCCESS);
    EXPECT_TRUE(o.rows.empty());
    ExpectClean();
  }
}

TEST_F(FaultSweep, SaveSizesThatWrapAreRefused) {
  struct Case {
    const char *what;
    int32_t width, height, depth, colors, format;
  };
  const Case cases[] = {
      {"65535 x 65535 at 32 bits", 65535, 65535, 32, 0, STD},
      {"65535 x 65535 at 32 bits, byte-encoded", 65535, 65535, 32, 0, RLE},
      {"65535 x 32769 at 24 bits, byte-encoded", 65535, 32769, 24, 0, RLE},
      {"width 0x7FFFFFFF", 0x7FFFFFFF, 2, 32, 0, STD},
      {"height 0x7FFFFFFF, byte-encoded", 4, 0x7FFFFFFF, 8, 2, RLE},
      {"negative width", -1, 2, 24, 0, STD},
      {"negative height, byte-encoded", 4, INT32_MIN, 8, 2, RLE},
      {"colour count 0x7FFFFFFF", 4, 2, 8, 0x7FFFFFFF, STD},
      {"negative colour count", 4, 2, 4, -1, RLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs.Reset();
    Kernel::ResetCounters();
    SaveHost host;
    host.SetImage(2, 2, c.depth, 2);
    host.source.bitmap.height = host.converted.height = c.height;
    host.converted.width = c.width;
    host.converted.colorCount = c.colors;
    ThreadSettings io = host.WrapIo(settings);
    SaveRequest r = host.Request("out.ras", c.depth, c.format, &io);
    int32_t result = host.Save(&r);
    EXPECT_TRUE(result == RESULT_NO_MEMORY || result == RESULT_BAD_FORMAT) << result;
    // At most the fixed 32 KB output block was taken, never a size from the values.
    for (int32_t size : BlockLog()) EXPECT_LE(size < 0 ? -size : size, 32768);
    EXPECT_TRUE(host.RowsAsked().empty());
    EXPECT_TRUE(host.Writes().empty());
    ExpectCleanSave(host);
    ExpectClean();
  }
}

// A thread whose private record cannot be made (each allocation of its
// creation failing in turn) gets -1 from every entry point that carries
// settings, before anything else: no call of the host's I/O functions or of
// the kernel's default ones, no conversion begun, nothing written into the
// host's summary, bitmap or request.
TEST_F(FaultSweep, NoRecordFailsEveryEntryPointBeforeAnyIo) {
  const Bytes file = RasFile(RasHeader(5, 3, 8, 0, 2, 1, 6), Pixels(6),
                             {0x80, 0x03, 0x41, 0x80, 0x00, 0x42, 0x80, 0x10, 0x43, 0x01, 0x80, 0x00});
  int32_t creation = 0;  // allocations that make a thread's record
  {
    TestThread fresh;
    fresh.Run([&] {
      FileSummary s;
      int32_t before = Kernel::Allocations();
      EXPECT_EQ(ProbeBytes(fs, &settings, file, &s), RESULT_SUCCESS);
      creation = Kernel::Allocations() - before;  // the probe itself takes none
    });
  }
  ASSERT_GE(creation, 1);
  fs.ResetLog();
  for (int32_t k = 1; k <= creation; ++k) {
    SCOPED_TRACE(testing::Message() << "creation allocation " << k << " of " << creation);
    TestThread fresh;
    fresh.Run([&] {
      Kernel::ResetCounters();
      const ThreadSettings before = settings;

      FileSummary summary;
      memset(&summary, 0xEE, sizeof summary);
      const FileSummary untouched = summary;
      Kernel::FailAllocation(k);
      EXPECT_EQ(ProbeBytes(fs, &settings, file, &summary), RESULT_NO_MEMORY) << "fltInfo";
      EXPECT_EQ(memcmp(&summary, &untouched, sizeof summary), 0) << "summary written";

      LoadSetup setup = SetupFor(file);
      Kernel::FailAllocation(k);
      LoadOutcome o = RunLoad(fs, settings, setup, 1);
      EXPECT_EQ(o.result, RESULT_NO_MEMORY) << "fltLoad";
      ExpectNothingDelivered(o);

      SaveHost host;
      SetSaveImage(&host, {24, 7, RLE});  // 24 bits: the request's flags would gain 0x1000
      ThreadSettings io = host.WrapIo(settings);
      SaveRequest r = host.Request("out.ras", 24, RLE, &io, 0x20);
      Kernel::FailAllocation(k);
      EXPECT_EQ(host.Save(&r), RESULT_NO_MEMORY) << "fltSave";
      int32_t flags = r.flags;
      EXPECT_EQ(flags, 0x20) << "request written";
      EXPECT_TRUE(host.events.empty()) << "a conversion or file call";
      Kernel::FailAllocation(0);

      EXPECT_TRUE(fs.calls.empty()) << Describe(fs.calls);
      EXPECT_TRUE(fs.files.find("out.ras") == fs.files.end());
      EXPECT_EQ(Kernel::IoCalls(), 0) << "the kernel's default file functions were called";
      EXPECT_EQ(Kernel::SetValueCount(), 0) << "settings adopted";
      EXPECT_EQ(memcmp(&settings, &before, sizeof before), 0) << "the host's settings written";
    });
    fresh.Join();
    ExpectClean();
  }
  // A null settings pointer adopts nothing and so cannot fail for want of a
  // record: the probe goes on, through the default functions, which do not
  // know the host's handle.
  TestThread fresh;
  fresh.Run([&] {
    Kernel::FailAllocation(1);
    FileSummary s;
    EXPECT_EQ(ProbeBytes(fs, nullptr, file, &s), RESULT_READ_FAILED);  // the kernel's defaults
    Kernel::FailAllocation(0);
  });
}

// With a null settings pointer, a thread whose record cannot be made at its
// first call finds no I/O functions at its first file access: the load
// fails as a failed open (-10), the save as a failed create (-14, after one
// convertBegin and its convertEnd), and only the kernel's open never being
// reached tells them apart.  Once the record exists, a work buffer that
// cannot be allocated gives -1 as with settings.
TEST_F(FaultSweep, NullSettingsWithoutARecordFailLikeAnOpen) {
  const Bytes file = RasFile(RasHeader(5, 3, 8, 0, 1, 0, 0), {}, Pixels(15));
  int32_t creation = 0;
  {
    TestThread fresh;
    fresh.Run([&] {
      FileSummary s;
      int32_t before = Kernel::Allocations();
      EXPECT_EQ(ProbeBytes(fs, &settings, file, &s), RESULT_SUCCESS);
      creation = Kernel::Allocations() - before;
    });
  }
  ASSERT_GE(creation, 1);
  for (int32_t k = 1; k <= creation; ++k) {
    SCOPED_TRACE(testing::Message() << "creation allocation " << k << " of " << creation);
    TestThread fresh;
    fresh.Run([&] {
      Kernel::ResetCounters();
      LoadSetup setup = SetupFor(file);
      setup.nullSettings = true;
      Kernel::FailAllocation(k);
      LoadOutcome o = RunLoad(fs, settings, setup, 1);
      Kernel::FailAllocation(0);
      EXPECT_EQ(o.result, RESULT_OPEN_FAILED);
      ExpectNothingDelivered(o);

      SaveHost host;
      SetSaveImage(&host, {8, 7, STD});
      SaveRequest r = host.Request("out.ras", 8, STD, nullptr);
      Kernel::FailAllocation(k);
      EXPECT_EQ(host.Save(&r), RESULT_CREATE_FAILED);
      Kernel::FailAllocation(0);
      EXPECT_EQ(host.Count(Kind::Begin), 1);
      EXPECT_TRUE(host.EndIsLast());
      EXPECT_TRUE(host.RowsAsked().empty());
      EXPECT_TRUE(fs.calls.empty()) << Describe(fs.calls);
      EXPECT_EQ(Kernel::IoCalls(), 0) << "the kernel's open was reached";

      // The record is made at the next access: a failed open now comes from
      // the kernel's own open, which knows no in-memory file.
      EXPECT_EQ(RunLoad(fs, settings, setup, 1).result, RESULT_OPEN_FAILED);
      EXPECT_EQ(Kernel::IoCalls(), 1);

      // The record keeps a table it adopted; a null settings uses it.
      FileSummary s;
      ASSERT_EQ(ProbeBytes(fs, &settings, file, &s), RESULT_SUCCESS);
      Kernel::FailAllocation(1);
      o = RunLoad(fs, settings, setup, 1);
      Kernel::FailAllocation(0);
      EXPECT_EQ(o.result, RESULT_NO_MEMORY) << "input buffer";
      ASSERT_FALSE(o.calls.empty());
      EXPECT_EQ(o.calls.front().op, IoCall::Open);
    });
    fresh.Join();
    ExpectClean();
  }
}
