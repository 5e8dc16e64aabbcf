// fltInfo through the real DLL: results, every FileSummary member, and what
// a failing probe leaves alone.
#include <string.h>

#include "support/fixture.h"
#include "testkit/requests.h"

using ProbeTest = PluginTest;

namespace {
// Every byte becomes 0x5A, so a member the probe never writes reads back as 0x5A bytes. None of
// the values expected in these tests equals that pattern, so a skipped member cannot pass by
// chance.
FileSummary Blank() {
  FileSummary s;
  memset(&s, 0x5A, sizeof s);
  return s;
}
}  // namespace

TEST_F(ProbeTest, FillsSummaryThroughCallersIo) {
  FileSummary s = Blank();
  // The header gives 70 as the data length, yet the size expected below is 84. imageSize is
  // therefore worked out from the width, height and depth and not copied from the header.
  ASSERT_EQ(Probe(RasFile(RasHeader(10, 7, 8, 70, 1, 1, 768), Bytes(768), Bytes(70)), &s), 1);
  EXPECT_EQ(s.format, FORMAT_SUN_RASTER);
  EXPECT_EQ(s.width, 10);
  EXPECT_EQ(s.height, 7);
  EXPECT_EQ(s.bitsPerPixel, 8);
  // A row of 10 pixels at 8 bits takes 10 bytes, rounded up to a multiple of four, which gives 12
  // bytes for each of the 7 rows.
  EXPECT_EQ(s.imageSize, 12 * 7);
  EXPECT_STREQ(s.compressionName, "None");
  EXPECT_EQ(s.highBitDepth, 0);
  // Members the probe does not own keep their bytes.
  EXPECT_EQ(memcmp(s.reserved0, "\x5A\x5A\x5A\x5A", 4), 0);
  EXPECT_EQ(s.reserved8[0], 0x5A);
  EXPECT_EQ(s.reserved36[3], 0x5A);
  // One seek to the start and one 30-byte read, through the caller's table
  // with its user values; the handle is not closed.
  ASSERT_EQ(fs.calls.size(), 2u) << Describe(fs.calls);
  // The handle is taken from the recorded seek, so comparing the read against it also proves that
  // both calls used the same one.
  int32_t h = fs.calls[0].handle;
  EXPECT_EQ(fs.calls[0], (IoCall{IoCall::Seek, h, 0, 0, 0, 0}));
  EXPECT_EQ(fs.calls[1], (IoCall{IoCall::Read, h, 30, 0, 30, 0}));
  EXPECT_EQ(fs.calls[0].user, fs.UserValue(IoCall::Seek));
  EXPECT_EQ(fs.calls[1].user, fs.UserValue(IoCall::Read));
}

struct HeaderCase {
  const char *what;
  Bytes header;
  int32_t format, width, height, depth, imageSize;
  const char *name;
  int32_t highBitDepth;
};

TEST_F(ProbeTest, HeaderFieldsAsSixteenBitValues) {
  // imageSize follows ((width * depth + 31) / 32) * 4 * height. For 3x2 at depth 9 a row is 27
  // bits, rounded to 4 bytes, so two rows give 8. In the first case only the low halves count:
  // 0x00010005 is width 5, so 8 bytes times 3 rows is 24. A type whose low half is 2 changes the
  // format from 55 to 288, and highBitDepth is 1 for depths above 8.
  const HeaderCase cases[] = {
      {"high halves ignored", RasHeader(0x00010005, 0xFFFF0003, 0x00020008, 0, 1, 0, 0), 55, 5, 3, 8, 24, "None", 0},
      {"type 00 01 00 02 is byte-encoded", RasHeader(4, 3, 8, 0, 0x00010002, 0, 0), 288, 4, 3, 8, 12, "Run Length", 0},
      {"type 0 old", RasHeader(4, 3, 8, 0, 0, 0, 0), 55, 4, 3, 8, 12, "None", 0},
      {"type 3 rgb", RasHeader(4, 3, 24, 0, 3, 0, 0), 55, 4, 3, 24, 36, "None", 1},
      {"type 4 tiff", RasHeader(4, 3, 8, 0, 4, 0, 0), 55, 4, 3, 8, 12, "Embedded TIFF", 0},
      {"type 5 iff", RasHeader(4, 3, 8, 0, 5, 0, 0), 55, 4, 3, 8, 12, "Embedded IFF", 0},
      {"type experimental", RasHeader(4, 3, 8, 0, 0xFFFF, 0, 0), 55, 4, 3, 8, 12, "None", 0},
      {"depth 16 accepted", RasHeader(3, 2, 16, 0, 1, 0, 0), 55, 3, 2, 16, 16, "None", 1},
      {"depth 9 is high", RasHeader(3, 2, 9, 0, 1, 0, 0), 55, 3, 2, 9, 8, "None", 1},
      {"10x7 at 1 bit", RasHeader(10, 7, 1, 0, 1, 1, 6), 55, 10, 7, 1, 28, "None", 0},
      {"10x7 at 24 bits", RasHeader(10, 7, 24, 0, 1, 0, 0), 55, 10, 7, 24, 224, "None", 1},
      {"zero sizes", RasHeader(0, 0, 0, 0, 1, 0, 0), 55, 0, 0, 0, 0, "None", 0},
      // The true size, 16 GiB, does not fit the member: it saturates.
      {"65535x65535 at 32 bits", RasHeader(65535, 65535, 32, 0, 1, 0, 0), 55, 65535, 65535, 32, 0x7FFFFFFF, "None", 1},
      // 0x7FFFFFFF is still exact.
      {"largest exact size", RasHeader(65535, 32767, 8, 0, 1, 0, 0), 55, 65535, 32767, 8, 65536 * 32767, "None", 0},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record for each case keeps a value written by the previous case from satisfying this
    // one.
    FileSummary s = Blank();
    Bytes file = c.header;
    file.resize(30);  // exactly the bytes the probe reads
    ASSERT_EQ(Probe(file, &s), 1);
    EXPECT_EQ(s.format, c.format);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.bitsPerPixel, c.depth);
    EXPECT_EQ(s.imageSize, c.imageSize);
    EXPECT_STREQ(s.compressionName, c.name);
    EXPECT_EQ(s.highBitDepth, c.highBitDepth);
  }
}

TEST_F(ProbeTest, NameKeepsBytesAfterTerminator) {
  FileSummary s = Blank();
  // The 23 letters and their terminator fill all 24 bytes. "Run Length" with its terminator takes
  // 11 bytes and replaces A to K, so L and everything after it must survive.
  memcpy(s.compressionName, "ABCDEFGHIJKLMNOPQRSTUVW", 24);
  ASSERT_EQ(Probe(RasHeader(1, 1, 8, 0, 2, 0, 0), &s), 1);
  // A string comparison would stop at the first terminator and miss the bytes behind it, hence
  // memcmp over all 24.
  EXPECT_EQ(memcmp(s.compressionName, "Run Length\0LMNOPQRSTUVW", 24), 0);
}

TEST_F(ProbeTest, FailuresWriteNothing) {
  Bytes good = RasHeader(5, 5, 8, 0, 1, 0, 0);
  Bytes badMagic = good;
  // Only the last of the four magic bytes is changed, so a probe that compared fewer bytes would
  // wrongly accept this file.
  badMagic[3] = 0x96;
  // The 29-byte file has a correct magic but is one byte short of the 30-byte read, so it counts
  // as a read failure. The file of 40 'P' bytes is long enough to be read and fails on its magic
  // instead.
  struct {
    const char *what;
    Bytes file;
    int32_t result;
  } cases[] = {
      {"29 bytes", Bytes(good.begin(), good.begin() + 29), RESULT_READ_FAILED},
      {"empty", Bytes(), RESULT_READ_FAILED},
      {"wrong magic", badMagic, RESULT_BAD_FORMAT},
      {"not a raster", Bytes(40, 'P'), RESULT_BAD_FORMAT},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    FileSummary s = Blank(), before = s;
    EXPECT_EQ(Probe(c.file, &s), c.result);
    EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
  }
}

TEST_F(ProbeTest, ReadFailureOfTheCallersFunction) {
  FileSummary s = Blank(), before = s;
  // The file holds a complete, valid header, so the error can only come from the read function
  // failing and not from a short file.
  fs.failReadAt = 1;
  EXPECT_EQ(Probe(RasHeader(5, 5, 8, 0, 1, 0, 0), &s), RESULT_READ_FAILED);
  EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
}

TEST_F(ProbeTest, NullRecords) {
  EXPECT_EQ(ThePlugin().info(nullptr), RESULT_NULL_RECORD);
  // Taken after the call with the null record, so the increase of one checked below belongs to the
  // second call alone.
  int32_t setValues = Kernel::SetValueCount();
  InfoRequest r = ProbeRequest(0, nullptr, &settings, 0);
  EXPECT_EQ(ThePlugin().info(&r), RESULT_NULL_RECORD);  // no FileSummary
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_EQ(Kernel::SetValueCount(), setValues + 1) << "settings are adopted first";
}

TEST_F(ProbeTest, NullSettingsUseTheThreadsRecord) {
  // The record adopted in SetUp still routes to this file system.
  fs.files["a.ras"] = RasHeader(2, 2, 1, 0, 1, 0, 0);
  FileSummary s = Blank();
  InfoRequest r = ProbeRequest(fs.OpenDirect("a.ras"), &s, nullptr, 0);
  // Read just before the call, so an unchanged count shows that a request without settings sets no
  // value.
  int32_t setValues = Kernel::SetValueCount();
  EXPECT_EQ(ThePlugin().info(&r), 1);
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(Kernel::SetValueCount(), setValues) << "nothing adopted";
  // The probe leaves the handle open, so the test that opened it also closes it.
  fs.DoClose(r.fileHandle, 0);
}

TEST_F(ProbeTest, AdoptionHandsOverTheCallersKernelValue) {
  // This has to be set before Probe runs, because the value is handed over during the call. The
  // count rises by exactly one for one request.
  settings.kernelValue = 0xC0FFEE;
  FileSummary s = Blank();
  int32_t setValues = Kernel::SetValueCount();
  ASSERT_EQ(Probe(RasHeader(1, 1, 8, 0, 1, 0, 0), &s), 1);
  EXPECT_EQ(Kernel::SetValueCount(), setValues + 1);
  EXPECT_EQ(Kernel::LastSetValue(), 0xC0FFEE);
}
