/*
 * Runs the plugin's info call on in-memory files and checks each test for leaks. SetUp makes one
 * warm-up call before it counts blocks, so the thread's lasting record is part of the baseline
 * that ExpectClean compares against.
 */
#include "support/fixture.h"

#include <string.h>

#include "testkit/requests.h"

void PluginTest::SetUp() {
  Kernel::FillPattern(true);
  Kernel::FailAllocation(0);
  settings = fs.Settings();
  // Creates this thread's private record, which outlives every call.
  FileSummary s;
  InfoRequest warm = ProbeRequest(-1, &s, &settings, 0);
  ThePlugin().info(&warm);
  fs.ResetLog();
  baselineBlocks = Kernel::LiveBlocks();
}

void PluginTest::TearDown() {
  // Lifts any allocation failure the test left armed before the leak checks run.
  Kernel::FailAllocation(0);
  ExpectClean();
}

void PluginTest::ExpectClean() {
  EXPECT_EQ(Kernel::LiveBlocks(), baselineBlocks) << "work buffers not returned";
  EXPECT_EQ(fs.OpenHandles(), 0) << "file left open";
}

int32_t ProbeBytes(MemFs &fs, ThreadSettings *settings, const Bytes &file, FileSummary *summary) {
  // Replaces any earlier "probe.ras", so repeated probes of one file system don't mix.
  fs.files["probe.ras"] = file;
  int32_t h = fs.OpenDirect("probe.ras");
  InfoRequest r = ProbeRequest(h, summary, settings);  // 0xEE: bytes the filter must not read
  int32_t result = ThePlugin().info(&r);
  fs.CloseDirect(h);
  return result;
}

int32_t PluginTest::Probe(const Bytes &file, FileSummary *summary) {
  return ProbeBytes(fs, &settings, file, summary);
}
