// Base of the black-box tests: an in-memory file system reached through the
// caller's settings, the thread's record created up front, and leak checks
// against the stand-in kernel's counters.
#pragma once

#include <gtest/gtest.h>

#include "support/memfs.h"
#include "support/plugin.h"
#include "support/raster.h"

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
