#include "support/fixture.h"

#include <string.h>

void PluginTest::SetUp() {
  Kernel::FillPattern(true);
  Kernel::FailAllocation(0);
  settings = fs.Settings();
  // Creates this thread's private record, which outlives every call.
  InfoRequest warm;
  memset(&warm, 0, sizeof warm);
  FileSummary s;
  warm.fileHandle = -1;
  warm.fileSummary = &s;
  warm.settings = &settings;
  ThePlugin().info(&warm);
  fs.ResetLog();
  baselineBlocks = Kernel::LiveBlocks();
}

void PluginTest::TearDown() {
  Kernel::FailAllocation(0);
  ExpectClean();
}

void PluginTest::ExpectClean() {
  EXPECT_EQ(Kernel::LiveBlocks(), baselineBlocks) << "work buffers not returned";
  EXPECT_EQ(fs.OpenHandles(), 0) << "file left open";
}

int32_t ProbeBytes(MemFs &fs, ThreadSettings *settings, const Bytes &file, FileSummary *summary) {
  fs.files["probe.ras"] = file;
  int32_t h = fs.OpenDirect("probe.ras");
  InfoRequest r;
  memset(&r, 0xEE, sizeof r);  // bytes the filter must not read
  r.fileHandle = h;
  r.fileSummary = summary;
  r.settings = settings;
  int32_t result = ThePlugin().info(&r);
  fs.DoClose(h, 0);
  fs.calls.pop_back();
  return result;
}

int32_t PluginTest::Probe(const Bytes &file, FileSummary *summary) {
  return ProbeBytes(fs, &settings, file, summary);
}
