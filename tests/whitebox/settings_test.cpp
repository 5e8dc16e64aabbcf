// Per-thread settings linked in directly: defaults of a new record, what
// adoption copies, the fallback record, failed creations, generations, and
// threads that create and destroy records at the same time.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <atomic>

#include "boundary/fileio.h"
#include "boundary/hostkernel.h"
#include "support/memfs.h"
#include "support/plugin.h"
#include "support/runtime_thread.h"
#include "threadrt/hotkey.h"
#include "threadrt/settings.h"
#include "threadrt/spinlock.h"

namespace {

ThreadSettings *Own() { return (ThreadSettings *)GetThreadValue(SettingsSlot); }

bool AllZero(const void *p, size_t n) {
  const uint8_t *b = (const uint8_t *)p;
  for (size_t i = 0; i < n; i++)
    if (b[i]) return false;
  return true;
}

class SettingsTest : public ::testing::Test {
 protected:
  int32_t baseline = 0;
  void SetUp() override {
    CleanupThreadData(1);  // ends any generation an earlier test left
    Kernel::FailAllocation(0);
    Kernel::ResetCounters();
    baseline = Kernel::LiveBlocks();
  }
  void TearDown() override {
    Kernel::FailAllocation(0);
    CleanupThreadData(1);
    EXPECT_EQ(LiveSettingsCount, 0);
    EXPECT_EQ(SettingsSlot, NO_SLOT);
    EXPECT_FALSE(ClassRegistered());
    EXPECT_EQ(Kernel::LiveBlocks(), baseline) << "records, entries or slots leaked";
    EXPECT_TRUE(AllZero(&FallbackSettings, sizeof FallbackSettings)) << "fallback record written";
  }
};

TEST_F(SettingsTest, NewRecordHasTheDefaults) {
  uint32_t kernelValue = KernelGetValue();
  ThreadSettings *r = CurrentThreadSettings();
  ASSERT_NE(r, &FallbackSettings);
  EXPECT_EQ(r, Own());
  EXPECT_EQ(LiveSettingsCount, 1);
  EXPECT_EQ(Kernel::StartupCount(), 1);
  EXPECT_TRUE(ClassRegistered());

  ThreadSettings expect;
  memset(&expect, 0, sizeof expect);
  SetIoFunctions(&expect.io, KernelOpen, KernelRead, KernelWrite, KernelSeek, KernelClose);
  const int32_t options[9] = {7, 150, 150, 1, INT_MAX, 0, 0, -100, 1};
  memcpy(expect.options, options, sizeof options);
  ASSERT_GT(GetTempPathA(MAX_PATH, expect.tempPath), 0u);
  expect.kernelValue = kernelValue;
  // Every byte: the defaults, and zero everywhere else.
  EXPECT_EQ(memcmp(r, &expect, sizeof expect), 0);
  EXPECT_STREQ(r->tempPath, expect.tempPath);
  // A second routed look-up finds the same record and creates nothing.
  int32_t blocks = Kernel::LiveBlocks();
  EXPECT_EQ(CurrentThreadSettings(), r);
  EXPECT_EQ(Kernel::LiveBlocks(), blocks);
}

TEST_F(SettingsTest, AdoptionCopiesExactlyFourteenWords) {
  ThreadSettings *own = CurrentThreadSettings();
  ThreadSettings before = *own;
  uint8_t caller[sizeof(ThreadSettings)];
  for (size_t i = 0; i < sizeof caller; i++) caller[i] = (uint8_t)(0x80 + i);
  ThreadSettings *c = (ThreadSettings *)caller;
  int32_t setValues = Kernel::SetValueCount();

  AdoptSettings(c);
  const uint8_t *got = (const uint8_t *)own;
  const uint8_t *old = (const uint8_t *)&before;
  EXPECT_EQ(memcmp(got, old, 4), 0);
  EXPECT_EQ(memcmp(got + 4, caller + 4, 56), 0) << "offsets 4..59 from the caller";
  EXPECT_EQ(memcmp(got + 60, old + 60, sizeof caller - 60), 0) << "the rest is the thread's own";
  EXPECT_EQ(Kernel::SetValueCount(), setValues + 1);
  EXPECT_EQ((uint32_t)Kernel::LastSetValue(), c->kernelValue);
  EXPECT_EQ(own->kernelValue, before.kernelValue);

  // A second caller record leaves nothing of the first in those words.
  MemFs fs;
  ThreadSettings second = fs.Settings(0x5EC0);
  AdoptSettings(&second);
  EXPECT_EQ(memcmp(got + 4, (const uint8_t *)&second + 4, 56), 0);
  EXPECT_EQ(Kernel::LastSetValue(), 0x5EC0);
  EXPECT_EQ(Kernel::SetValueCount(), setValues + 2);
  EXPECT_EQ(LiveSettingsCount, 1);
}

TEST_F(SettingsTest, OwnRecordAndNullAdoptNothing) {
  int32_t blocks = Kernel::LiveBlocks();
  AdoptSettings(nullptr);
  EXPECT_EQ(LiveSettingsCount, 0) << "null created a record";
  EXPECT_EQ(Kernel::LiveBlocks(), blocks);
  EXPECT_EQ(Kernel::StartupCount(), 0);
  EXPECT_EQ(Kernel::SetValueCount(), 0);

  // The first routed operation creates the record, with the defaults.
  EXPECT_EQ(FileOpen("C:\\no\\such\\dir\\file.ras", 0, 0x100), -1);
  ThreadSettings *own = Own();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->io.openFn, KernelOpen);
  EXPECT_EQ(own->options[0], 7);
  EXPECT_EQ(Kernel::StartupCount(), 1);

  ThreadSettings before = *own;
  AdoptSettings(own);
  EXPECT_EQ(Kernel::SetValueCount(), 0) << "own record passed to KernelSetValue";
  EXPECT_EQ(memcmp(own, &before, sizeof before), 0);
  AdoptSettings(nullptr);
  EXPECT_EQ(Kernel::SetValueCount(), 0);
}

// A table that records its arguments and answers with values of the test's.
struct Seen {
  const void *p;
  int32_t a, b, c;
  uint32_t user;
} seen;
int32_t SUNRAS_CALL TOpen(const char *n, int32_t f, int32_t m, uint32_t u) { seen = {n, f, m, 0, u}; return -77; }
int32_t SUNRAS_CALL TRead(int32_t h, void *p, int32_t n, uint32_t u) { seen = {p, h, n, 0, u}; return -5; }
int32_t SUNRAS_CALL TWrite(int32_t h, const void *p, int32_t n, uint32_t u) { seen = {p, h, n, 0, u}; return 12345; }
int32_t SUNRAS_CALL TSeek(int32_t h, int32_t o, int32_t w, uint32_t u) { seen = {nullptr, h, o, w, u}; return -2; }
int32_t SUNRAS_CALL TClose(int32_t h, uint32_t u) { seen = {nullptr, h, 0, 0, u}; return 42; }

TEST_F(SettingsTest, RoutedOperationsAppendTheirUserValue) {
  ThreadSettings caller;
  memset(&caller, 0, sizeof caller);
  caller.io = {TOpen, TRead, TWrite, TSeek, TClose, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
  AdoptSettings(&caller);
  char buf[4];
  EXPECT_EQ(FileOpen("name", 0x102, 0x80), -77);
  EXPECT_STREQ((const char *)seen.p, "name");
  EXPECT_EQ(seen.a, 0x102);
  EXPECT_EQ(seen.b, 0x80);
  EXPECT_EQ(seen.user, 0xA1u);
  EXPECT_EQ(FileRead(9, buf, 4), -5);
  EXPECT_EQ(seen.p, buf);
  EXPECT_EQ(seen.a, 9);
  EXPECT_EQ(seen.b, 4);
  EXPECT_EQ(seen.user, 0xB2u);
  EXPECT_EQ(FileWrite(8, buf, -3), 12345);
  EXPECT_EQ(seen.p, buf);
  EXPECT_EQ(seen.a, 8);
  EXPECT_EQ(seen.b, -3);
  EXPECT_EQ(seen.user, 0xC3u);
  EXPECT_EQ(FileSeek(7, -30, 2), -2);
  EXPECT_EQ(seen.a, 7);
  EXPECT_EQ(seen.b, -30);
  EXPECT_EQ(seen.c, 2);
  EXPECT_EQ(seen.user, 0xD4u);
  EXPECT_EQ(FileClose(6), 42);
  EXPECT_EQ(seen.a, 6);
  EXPECT_EQ(seen.user, 0xE5u);
}

// Creation fails at the n-th allocation of EnsureThreadSettings: with no
// slot yet (slot, record, entry) or with another thread's record in the
// slot (record, entry).  The call gets the fallback record, which fails the
// way callers test, and nothing is left behind; another thread's record and
// the slot that holds it stay.
TEST_F(SettingsTest, FailedCreationFallsBackAndKeepsOthers) {
  struct Case {
    bool otherRecord;
    int failAt;
  } cases[] = {{false, 1}, {false, 2}, {false, 3}, {true, 1}, {true, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "other record " << c.otherRecord << ", failing allocation " << c.failAt);
    TestThread other;
    ThreadSettings *otherRecord = nullptr;
    if (c.otherRecord) other.Run([&] { otherRecord = CurrentThreadSettings(); });
    ThreadSlot *slot = SettingsSlot;
    int32_t blocks = Kernel::LiveBlocks();
    int32_t startups = Kernel::StartupCount();

    Kernel::FailAllocation(c.failAt);
    EXPECT_EQ(CurrentThreadSettings(), &FallbackSettings);
    EXPECT_EQ(Kernel::LiveBlocks(), blocks);
    EXPECT_EQ(SettingsSlot, slot);
    EXPECT_EQ(LiveSettingsCount, c.otherRecord ? 1 : 0);
    // First-use work ran and runs again at the next attempt.
    EXPECT_EQ(Kernel::StartupCount(), startups + (c.otherRecord ? 0 : 1));
    if (c.otherRecord) other.Run([&] { EXPECT_EQ(CurrentThreadSettings(), otherRecord); });

    // Each routed operation tries again; failing each time, none calls
    // through the empty table.
    char buf[8];
    Kernel::FailAllocation(c.failAt);
    EXPECT_EQ(FileOpen("x", 0, 0x100), -1);
    Kernel::FailAllocation(c.failAt);
    EXPECT_EQ(FileRead(3, buf, 8), 0);
    Kernel::FailAllocation(c.failAt);
    EXPECT_EQ(FileWrite(3, buf, 8), 0);
    Kernel::FailAllocation(c.failAt);
    FileSeek(3, 0, 0);
    Kernel::FailAllocation(c.failAt);
    FileClose(3);
    // AdoptSettings without a record copies nothing and sets no value.
    MemFs fs;
    ThreadSettings caller = fs.Settings();
    int32_t setValues = Kernel::SetValueCount();
    Kernel::FailAllocation(c.failAt);
    AdoptSettings(&caller);
    EXPECT_EQ(Kernel::SetValueCount(), setValues);
    EXPECT_EQ(Kernel::LiveBlocks(), blocks);

    // Without the fault the next call succeeds.
    Kernel::FailAllocation(0);
    ThreadSettings *mine = CurrentThreadSettings();
    EXPECT_NE(mine, &FallbackSettings);
    EXPECT_EQ(LiveSettingsCount, c.otherRecord ? 2 : 1);
    if (c.otherRecord) { EXPECT_EQ(SettingsSlot, slot); }
    other.Run([] { CleanupThreadData(0); });
    CleanupThreadData(0);
    EXPECT_EQ(LiveSettingsCount, 0);
  }
}

// The interleaving in which a thread's detach sweep drops the slot that a
// creation has just made and not yet filled: the creation fails, forgets the
// slot and frees its record; the next call starts with a new slot.
TEST_F(SettingsTest, SlotDroppedBeforeRegistrationMakesCreationFail) {
  SettingsSlot = CreateThreadSlot(DestroyThreadSettings);  // as step 3 left it
  TestThread sweeper;
  sweeper.Run([] { CleanupThreadData(0); });
  SpinLockAcquire(&RegistryLock);
  EXPECT_FALSE(IsThreadSlotLive(SettingsSlot)) << "the sweep kept the empty slot";
  SpinLockRelease(&RegistryLock);
  EXPECT_EQ(EnsureThreadSettings(), 0);
  EXPECT_EQ(SettingsSlot, NO_SLOT);
  EXPECT_EQ(LiveSettingsCount, 0);
  EXPECT_EQ(Kernel::LiveBlocks(), baseline) << "the unregistered record leaked";
  ThreadSettings *r = CurrentThreadSettings();
  EXPECT_NE(r, &FallbackSettings);
  EXPECT_NE(SettingsSlot, NO_SLOT);
  EXPECT_EQ(LiveSettingsCount, 1);
}

TEST_F(SettingsTest, GenerationsBeginAndEnd) {
  for (int generation = 1; generation <= 3; generation++) {
    SCOPED_TRACE(generation);
    EXPECT_EQ(SettingsSlot, NO_SLOT);
    EXPECT_FALSE(ClassRegistered());
    TestThread t;
    t.Run([] { CurrentThreadSettings(); });
    EXPECT_EQ(Kernel::StartupCount(), generation);
    EXPECT_TRUE(ClassRegistered());
    ThreadSlot *slot = SettingsSlot;
    EXPECT_NE(slot, NO_SLOT);
    CurrentThreadSettings();  // a second record: no new first-use work
    EXPECT_EQ(Kernel::StartupCount(), generation);
    EXPECT_EQ(SettingsSlot, slot);
    EXPECT_EQ(LiveSettingsCount, 2);
    t.Run([] { CleanupThreadData(0); });
    EXPECT_EQ(LiveSettingsCount, 1);
    EXPECT_EQ(SettingsSlot, slot);
    EXPECT_TRUE(ClassRegistered());
    CleanupThreadData(0);  // the last record: the generation ends
    EXPECT_EQ(LiveSettingsCount, 0);
    EXPECT_EQ(Kernel::LiveBlocks(), baseline) << "slot not freed with the last record";
  }
}

// Threads create records (through adoption or a routed operation) and
// destroy them (their detach sweep) while others do the same, while threads
// that never call sweep too, so that generations end and begin all the
// time.  A record never outlives the class or its slot, the count matches,
// and nothing leaks or hangs.
TEST_F(SettingsTest, ConcurrentCreationAndDestruction) {
  const int THREADS = 12, ROUNDS = 150;
  std::atomic<int> faults{0}, retries{0};
  ASSERT_TRUE(RunTogether(THREADS, [&](int index) {
    MemFs fs;
    ThreadSettings mine = fs.Settings(0x1000 + index);
    for (int round = 0; round < ROUNDS; round++) {
      int kind = (index + round) % 3;
      if (kind == 2) {  // a thread that never called: drops empty slots
        CleanupThreadData(0);
        continue;
      }
      // A sweep may drop the slot that this creation has just made; the
      // call then fails and the next one starts over.
      ThreadSettings *own = nullptr;
      for (int attempt = 0; attempt < 100 && !own; attempt++) {
        if (attempt) retries++;
        if (kind == 0) AdoptSettings(&mine);
        else FileOpen("C:\\no\\such\\dir\\x.ras", 0, 0x100);
        own = Own();
      }
      if (!own) {
        faults++;
        continue;
      }
      if (kind == 0 && own->io.openUser != fs.UserValue(IoCall::Open)) faults++;
      if (kind == 1 && own->io.openFn != KernelOpen) faults++;
      if (!ClassRegistered()) faults++;  // a record never outlives its generation
      if (LiveSettingsCount < 1) faults++;
      CleanupThreadData(0);
      if (Own()) faults++;
    }
  }));
  RecordProperty("retries", retries.load());
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(LiveSettingsCount, 0);
  EXPECT_EQ(SettingsSlot, NO_SLOT);
  EXPECT_FALSE(ClassRegistered());
  EXPECT_EQ(Kernel::LiveBlocks(), baseline);
  EXPECT_EQ(SettingsLock, 0);
  EXPECT_EQ(RegistryLock, 0);
}

}  // namespace

namespace {

// Adoption tells its caller whether the thread has a record with the
// caller's values: not when creation fails (then no class is left behind
// either), yes for a null caller, and yes when a concurrent sweep dropped the
// new slot, which is no shortage of memory and is retried.
TEST_F(SettingsTest, AdoptionReportsWhetherTheRecordExists) {
  MemFs fs;
  ThreadSettings caller = fs.Settings(0xADD0);
  for (int failAt = 1; failAt <= 3; failAt++) {  // slot, record, entry
    SCOPED_TRACE(failAt);
    Kernel::FailAllocation(failAt);
    EXPECT_EQ(AdoptSettings(&caller), 0);
    Kernel::FailAllocation(0);
    EXPECT_EQ(Own(), nullptr);
    EXPECT_FALSE(ClassRegistered()) << "a failed creation left the class";
    EXPECT_EQ(Kernel::SetValueCount(), 0);
    EXPECT_EQ(Kernel::LiveBlocks(), baseline);
  }
  EXPECT_EQ(AdoptSettings(nullptr), 1);
  EXPECT_EQ(Own(), nullptr);

  SettingsSlot = CreateThreadSlot(DestroyThreadSettings);  // made, not yet filled
  TestThread sweeper;
  sweeper.Run([] { CleanupThreadData(0); });  // drops it
  EXPECT_EQ(AdoptSettings(&caller), 1);
  ASSERT_NE(Own(), nullptr);
  EXPECT_EQ(Own()->io.openUser, fs.UserValue(IoCall::Open));
  EXPECT_EQ(Kernel::LastSetValue(), 0xADD0);
  EXPECT_TRUE(ClassRegistered());
  EXPECT_EQ(AdoptSettings(&caller), 1);
  EXPECT_EQ(LiveSettingsCount, 1);
}

}  // namespace
