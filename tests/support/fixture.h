// Base of the black-box tests: an in-memory file system reached through the
// caller's settings, the thread's record created up front, and leak checks
// against the stand-in kernel's counters.
#pragma once

#include <gtest/gtest.h>

#include "support/memfs.h"
#include "support/plugin.h"
#include "support/raster.h"

// Probes the bytes as file "probe.ras" of `fs`, through an InfoRequest whose
// other bytes are 0xEE; the handle is opened and closed outside the call log.
int32_t ProbeBytes(MemFs &fs, ThreadSettings *settings, const Bytes &file, FileSummary *summary);

class PluginTest : public ::testing::Test {
 protected:
  MemFs fs;
  ThreadSettings settings;
  int32_t baselineBlocks = 0;

  void SetUp() override;
  void TearDown() override;
  // Probes the bytes as file "probe.ras"; the summary starts as `summary`.
  int32_t Probe(const Bytes &file, FileSummary *summary);
  // Work buffers all returned, every file closed.
  void ExpectClean();
};
