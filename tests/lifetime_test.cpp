// Thread and library lifetime through the real DLL: a thread's exit releases
// its record, a thread that never called releases nothing, the last record
// ends the generation, attaches are counted (direct DllMain calls where the
// loader cannot make the case), and threads adopting at the same time each
// reach only their own I/O functions.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>

#include "support/fixture.h"
#include "support/memfs.h"
#include "support/plugin.h"
#include "support/raster.h"
#include "support/runtime_thread.h"

namespace {

BOOL Notify(DWORD reason) { return ThePlugin().dllMain(ThePlugin().dll, reason, nullptr); }

// One probe of a file of the given width through the caller's file system.
int32_t ProbeWidth(MemFs &fs, ThreadSettings *settings, uint32_t width, int32_t *gotWidth = nullptr) {
  FileSummary s;
  memset(&s, 0, sizeof s);
  int32_t result = ProbeBytes(fs, settings, RasFile(RasHeader(width, 3, 8, 0, 1, 0, 0), Bytes(), Bytes(width * 3)), &s);
  if (gotWidth) *gotWidth = s.width;
  return result;
}

class LifetimeTest : public ::testing::Test {
 protected:
  int32_t none = 0;  // live blocks with no record alive
  void SetUp() override {
    Kernel::FailAllocation(0);
    ThePlugin();
    // This thread's record, if an earlier test left one, goes as at its detach.
    EXPECT_EQ(Notify(DLL_THREAD_DETACH), TRUE);
    ASSERT_FALSE(ClassRegistered()) << "a record of another thread is alive";
    none = Kernel::LiveBlocks();
    Kernel::ResetCounters();
  }
};

TEST_F(LifetimeTest, ThreadExitReleasesOnlyItsRecord) {
  MemFs mainFs, workerFs;
  ThreadSettings mainSettings = mainFs.Settings(), workerSettings = workerFs.Settings();
  ASSERT_EQ(ProbeWidth(mainFs, &mainSettings, 5), 1);
  EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + RECORD_BLOCKS);
  {
    TestThread worker;
    worker.Run([&] { EXPECT_EQ(ProbeWidth(workerFs, &workerSettings, 6), 1); });
    EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + 2 * RECORD_BLOCKS);
  }  // the worker returns: its detach releases its record
  EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + RECORD_BLOCKS);
  EXPECT_TRUE(ClassRegistered());
  // This thread's record and the slot are untouched: same table, same generation.
  mainFs.ResetLog();
  int32_t width = 0;
  ASSERT_EQ(ProbeWidth(mainFs, nullptr, 7, &width), 1);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(mainFs.calls.size(), 2u) << "the record lost the adopted table";
  EXPECT_EQ(Kernel::StartupCount(), 1);
  EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + RECORD_BLOCKS);
}

TEST_F(LifetimeTest, ThreadThatNeverCalledReleasesNothing) {
  MemFs fs;
  ThreadSettings settings = fs.Settings();
  ASSERT_EQ(ProbeWidth(fs, &settings, 5), 1);
  int32_t blocks = Kernel::LiveBlocks();
  for (int i = 0; i < 3; i++) {
    TestThread idle;
  }
  EXPECT_EQ(Kernel::LiveBlocks(), blocks);
  EXPECT_TRUE(ClassRegistered());
  fs.ResetLog();
  ASSERT_EQ(ProbeWidth(fs, nullptr, 9), 1);
  EXPECT_EQ(fs.calls.size(), 2u);
  EXPECT_EQ(Kernel::StartupCount(), 1);
}

// What a thread's record costs the kernel, block by block: at its first call
// a zeroed record of 392 bytes and its registry entry of 16, preceded by the
// 16-byte slot when it is the first record of a generation; at its end the
// record and the entry are freed, and the slot with the last record.
TEST_F(LifetimeTest, RecordBlocksAndTheirSizes) {
  MemFs fs[2];
  ThreadSettings settings[2] = {fs[0].Settings(), fs[1].Settings()};
  TestThread first, second;
  first.Run([&] { EXPECT_EQ(ProbeWidth(fs[0], &settings[0], 3), 1); });
  EXPECT_EQ(BlockLog(), (std::vector<int32_t>{16, 392, 16}));
  Kernel::ResetCounters();
  second.Run([&] { EXPECT_EQ(ProbeWidth(fs[1], &settings[1], 3), 1); });
  EXPECT_EQ(BlockLog(), (std::vector<int32_t>{392, 16}));
  Kernel::ResetCounters();
  second.Join();
  EXPECT_EQ(BlockLog(), (std::vector<int32_t>{-392, -16}));
  Kernel::ResetCounters();
  first.Join();
  EXPECT_EQ(BlockLog(), (std::vector<int32_t>{-392, -16, -16}));
  EXPECT_EQ(Kernel::LiveBlocks(), none);
}

TEST_F(LifetimeTest, LastThreadExitEndsTheGeneration) {
  for (int generation = 1; generation <= 2; generation++) {
    SCOPED_TRACE(generation);
    MemFs fs;
    ThreadSettings settings = fs.Settings();
    {
      TestThread worker;
      worker.Run([&] { EXPECT_EQ(ProbeWidth(fs, &settings, 4), 1); });
      EXPECT_EQ(Kernel::StartupCount(), generation);
      EXPECT_TRUE(ClassRegistered());
      EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + RECORD_BLOCKS);
    }
    EXPECT_FALSE(ClassRegistered());
    EXPECT_EQ(Kernel::LiveBlocks(), none) << "record or slot left after the last record";
  }
  // The next call of any thread starts a new generation.
  MemFs fs;
  ThreadSettings settings = fs.Settings();
  ASSERT_EQ(ProbeWidth(fs, &settings, 4), 1);
  EXPECT_EQ(Kernel::StartupCount(), 3);
  EXPECT_TRUE(ClassRegistered());
}

TEST_F(LifetimeTest, AttachesAreCountedAndTheLastDetachReleasesEverything) {
  // Records of three threads: this one and two that stay alive.
  MemFs fs[3];
  ThreadSettings settings[3] = {fs[0].Settings(), fs[1].Settings(), fs[2].Settings()};
  TestThread a, b;
  ASSERT_EQ(ProbeWidth(fs[0], &settings[0], 3), 1);
  a.Run([&] { ProbeWidth(fs[1], &settings[1], 3); });
  b.Run([&] { ProbeWidth(fs[2], &settings[2], 3); });
  const int32_t all = none + SLOT_BLOCKS + 3 * RECORD_BLOCKS;
  ASSERT_EQ(Kernel::LiveBlocks(), all);

  // The loader attached once; a second attach and one detach release nothing.
  EXPECT_EQ(Notify(DLL_PROCESS_ATTACH), TRUE);
  EXPECT_EQ(Notify(DLL_PROCESS_DETACH), TRUE);
  EXPECT_EQ(Kernel::LiveBlocks(), all);
  EXPECT_TRUE(ClassRegistered());
  // Thread attach and unknown reasons do nothing either, and all answer 1.
  EXPECT_EQ(Notify(DLL_THREAD_ATTACH), TRUE);
  EXPECT_EQ(Notify(7), TRUE);
  EXPECT_EQ(Kernel::LiveBlocks(), all);

  // When the process is ending (reserved word set) the sweep is left out:
  // the other threads may have been stopped inside a lock.
  EXPECT_EQ(ThePlugin().dllMain(ThePlugin().dll, DLL_PROCESS_DETACH, (LPVOID)1), TRUE);
  EXPECT_EQ(Kernel::LiveBlocks(), all);
  EXPECT_TRUE(ClassRegistered()) << "the generation ended at a process-ending detach";
  EXPECT_EQ(Notify(DLL_PROCESS_ATTACH), TRUE);

  // The detach that ends the last attach releases every record and the slot.
  EXPECT_EQ(Notify(DLL_PROCESS_DETACH), TRUE);
  EXPECT_EQ(Kernel::LiveBlocks(), none);
  EXPECT_FALSE(ClassRegistered());
  EXPECT_EQ(Notify(DLL_PROCESS_ATTACH), TRUE);  // back to the loader's count

  // The threads' next calls start a new generation with new records.
  a.Run([&] { EXPECT_EQ(ProbeWidth(fs[1], &settings[1], 8), 1); });
  EXPECT_EQ(Kernel::StartupCount(), 2);
  EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + RECORD_BLOCKS);
  b.Join();  // had no record any more: releases nothing
  EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + RECORD_BLOCKS);
  a.Join();
  EXPECT_EQ(Kernel::LiveBlocks(), none);
}

// Threads that adopt their own settings at the same moment each reach only
// their own file system, with its user values, and get their own results.
TEST_F(LifetimeTest, ConcurrentThreadsReachOnlyTheirOwnIo) {
  const int THREADS = 12, CALLS = 40;
  MemFs fs[THREADS];
  std::atomic<int> wrong{0};
  ASSERT_TRUE(RunTogether(THREADS, [&](int i) {
    ThreadSettings settings = fs[i].Settings(0x7000 + i);
    for (int call = 0; call < CALLS; call++) {
      int32_t width = 0;
      // Every other call passes no settings: the adopted ones stay.
      if (ProbeWidth(fs[i], call % 2 ? nullptr : &settings, 10 + i, &width) != 1 || width != 10 + i)
        wrong++;
    }
  }));
  EXPECT_EQ(wrong.load(), 0);
  for (int i = 0; i < THREADS; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(fs[i].calls.size(), 2u * CALLS) << "calls lost or taken from another thread";
    for (const IoCall &c : fs[i].calls) EXPECT_EQ(c.user, fs[i].UserValue(c.op));
  }
  EXPECT_EQ(Kernel::LiveBlocks(), none) << "the threads' records outlived them";
  EXPECT_FALSE(ClassRegistered());
}

}  // namespace
