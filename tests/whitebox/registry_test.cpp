// The thread-data registry linked in directly: handles that name no slot,
// one entry per thread, independent values, and every removed value handed
// to the destructor exactly once, outside RegistryLock.  No DllMain here:
// threads run CleanupThreadData(0) themselves where a thread detach would.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "support/plugin.h"
#include "support/runtime_thread.h"
#include "threadrt/registry.h"
#include "threadrt/spinlock.h"

namespace {

std::mutex destroyedLock;
std::vector<void *> destroyed;
std::vector<long> lockSeen;  // RegistryLock as each destructor found it

void Record(void *value) {
  long held = RegistryLock;
  std::lock_guard<std::mutex> g(destroyedLock);
  destroyed.push_back(value);
  lockSeen.push_back(held);
}

void *V(uintptr_t n) { return (void *)n; }

class RegistryTest : public ::testing::Test {
 protected:
  int32_t baseline = 0;
  void SetUp() override {
    CleanupThreadData(1);
    destroyed.clear();
    lockSeen.clear();
    baseline = Kernel::LiveBlocks();
  }
  void TearDown() override {
    CleanupThreadData(1);
    EXPECT_EQ(Kernel::LiveBlocks(), baseline) << "registry records not freed";
    for (long held : lockSeen) EXPECT_EQ(held, 0) << "destructor ran under RegistryLock";
  }
  std::vector<void *> Destroyed() {
    std::vector<void *> d = destroyed;
    std::sort(d.begin(), d.end());
    return d;
  }
};

TEST_F(RegistryTest, HandlesThatNameNoSlot) {
  // With the slot list empty, then with another slot live (it holds a value
  // of another thread, so this thread's sweep keeps it).
  for (bool otherLive : {false, true}) {
    SCOPED_TRACE(otherLive ? "another slot live" : "empty list");
    TestThread otherThread;
    ThreadSlot *other = otherLive ? CreateThreadSlot(Record) : NO_SLOT;
    if (otherLive) otherThread.Run([&] { SetThreadValue(other, V(8)); });
    ThreadSlot *gone = CreateThreadSlot(Record);
    ASSERT_NE(gone, NO_SLOT);
    ASSERT_EQ(SetThreadValue(gone, V(7)), 1);
    CleanupThreadData(0);  // takes 7, then the slot it leaves empty
    EXPECT_EQ(destroyed, std::vector<void *>{V(7)});
    destroyed.clear();
    int32_t blocks = Kernel::LiveBlocks();
    for (ThreadSlot *h : {NO_SLOT, gone}) {
      EXPECT_EQ(GetThreadValue(h), nullptr);
      EXPECT_EQ(SetThreadValue(h, V(1)), 0);
      EXPECT_EQ(DropThreadSlotIfEmpty(h), 1);
    }
    EXPECT_EQ(Kernel::LiveBlocks(), blocks) << "a dead handle allocated or freed";
    EXPECT_TRUE(destroyed.empty());
    if (otherLive) {
      otherThread.Run([&] { EXPECT_EQ(GetThreadValue(other), V(8)); });
      CleanupThreadData(1);
      destroyed.clear();
    }
  }
}

TEST_F(RegistryTest, SecondValueReplacesFirstWithoutDestroyingIt) {
  ThreadSlot *slot = CreateThreadSlot(Record);
  ASSERT_EQ(SetThreadValue(slot, V(1)), 1);
  int32_t blocks = Kernel::LiveBlocks();
  ASSERT_EQ(SetThreadValue(slot, V(2)), 1);
  EXPECT_EQ(Kernel::LiveBlocks(), blocks) << "a second entry for the same thread";
  EXPECT_EQ(GetThreadValue(slot), V(2));
  EXPECT_TRUE(destroyed.empty());
  CleanupThreadData(0);
  EXPECT_EQ(destroyed, std::vector<void *>{V(2)});
}

TEST_F(RegistryTest, ValuesOfThreadsAreIndependent) {
  ThreadSlot *slot = CreateThreadSlot(Record);
  TestThread a, b, none;
  a.Run([&] { EXPECT_EQ(SetThreadValue(slot, V(10)), 1); });
  b.Run([&] { EXPECT_EQ(SetThreadValue(slot, V(20)), 1); });
  EXPECT_EQ(GetThreadValue(slot), nullptr) << "main stored nothing";
  ASSERT_EQ(SetThreadValue(slot, V(30)), 1);
  a.Run([&] { EXPECT_EQ(GetThreadValue(slot), V(10)); });
  b.Run([&] { EXPECT_EQ(GetThreadValue(slot), V(20)); });
  none.Run([&] { EXPECT_EQ(GetThreadValue(slot), nullptr); });
  EXPECT_EQ(GetThreadValue(slot), V(30));

  // A thread's detach sweep takes only its own value.
  b.Run([] { CleanupThreadData(0); });
  EXPECT_EQ(destroyed, std::vector<void *>{V(20)});
  a.Run([&] { EXPECT_EQ(GetThreadValue(slot), V(10)); });
  EXPECT_EQ(GetThreadValue(slot), V(30));
  // One that stored nothing calls no destructor and leaves the slot alone.
  none.Run([] { CleanupThreadData(0); });
  EXPECT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(GetThreadValue(slot), V(30));
  a.Run([] { CleanupThreadData(0); });
  CleanupThreadData(0);
  EXPECT_EQ(Destroyed(), (std::vector<void *>{V(10), V(20), V(30)}));
  // The slot, now empty, went with the last sweep.
  EXPECT_EQ(SetThreadValue(slot, V(9)), 0);
}

// Values 100..102 and 200..202 from three threads that end without a sweep
// (their entries stay), then 103 from this thread.
void FillFromThreeThreads(ThreadSlot *slot, ThreadSlot *bare) {
  {
    TestThread t[3];
    for (int i = 0; i < 3; i++)
      t[i].Run([&, i] {
        SetThreadValue(slot, V(100 + i));
        SetThreadValue(bare, V(200 + i));
      });
  }
  SetThreadValue(slot, V(103));
}

// The course of a failed record creation: an empty slot goes, one that
// holds values stays with them; the process sweep then hands every value to
// the destructor once.
TEST_F(RegistryTest, OnlyAnEmptySlotIsDroppedAndEveryValueGoesOnce) {
  ThreadSlot *slot = CreateThreadSlot(Record);
  ThreadSlot *bare = CreateThreadSlot(nullptr);  // no destructor: values just leave
  ThreadSlot *empty = CreateThreadSlot(Record);
  FillFromThreeThreads(slot, bare);
  int32_t blocks = Kernel::LiveBlocks();
  EXPECT_EQ(DropThreadSlotIfEmpty(slot), 0);
  EXPECT_EQ(DropThreadSlotIfEmpty(empty), 1);
  EXPECT_EQ(Kernel::LiveBlocks(), blocks - 1) << "not exactly the empty slot freed";
  EXPECT_EQ(SetThreadValue(empty, V(9)), 0);
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(GetThreadValue(slot), V(103));
  CleanupThreadData(1);
  EXPECT_EQ(Destroyed(), (std::vector<void *>{V(100), V(101), V(102), V(103)}));
  EXPECT_EQ(GetThreadValue(slot), nullptr);
  EXPECT_EQ(Kernel::LiveBlocks(), baseline);
}

// The registry's own slot deletion: every value of every thread, once; a
// dead handle, NO_SLOT included, yields 0 and changes nothing.
TEST_F(RegistryTest, DeleteHandsEveryValueToTheDestructorOnce) {
  ThreadSlot *slot = CreateThreadSlot(Record);
  ThreadSlot *bare = CreateThreadSlot(nullptr);  // no destructor: values just leave
  FillFromThreeThreads(slot, bare);
  ASSERT_EQ(DeleteThreadSlot(slot), 1);
  EXPECT_EQ(Destroyed(), (std::vector<void *>{V(100), V(101), V(102), V(103)}));
  EXPECT_EQ(DeleteThreadSlot(slot), 0);
  EXPECT_EQ(DeleteThreadSlot(NO_SLOT), 0);
  EXPECT_EQ(GetThreadValue(slot), nullptr);
  ASSERT_EQ(DeleteThreadSlot(bare), 1);
  EXPECT_EQ(destroyed.size(), 4u);
  EXPECT_EQ(Kernel::LiveBlocks(), baseline);
}

TEST_F(RegistryTest, ThreadSweepDropsEmptySlotsAndKeepsOthers) {
  ThreadSlot *mine = CreateThreadSlot(Record);
  ThreadSlot *shared = CreateThreadSlot(Record);
  ThreadSlot *empty = CreateThreadSlot(Record);
  TestThread other;
  other.Run([&] { SetThreadValue(shared, V(2)); });
  SetThreadValue(mine, V(1));
  SetThreadValue(shared, V(3));
  CleanupThreadData(0);
  EXPECT_EQ(Destroyed(), (std::vector<void *>{V(1), V(3)}));
  EXPECT_EQ(SetThreadValue(mine, V(9)), 0) << "slot left empty by the sweep stays";
  EXPECT_EQ(SetThreadValue(empty, V(9)), 0) << "slot empty before the sweep stays";
  other.Run([&] { EXPECT_EQ(GetThreadValue(shared), V(2)); });
  destroyed.clear();
  other.Run([] { CleanupThreadData(0); });
  EXPECT_EQ(destroyed, std::vector<void *>{V(2)});
}

TEST_F(RegistryTest, ProcessSweepReleasesEverySlotAndValue) {
  ThreadSlot *a = CreateThreadSlot(Record);
  ThreadSlot *b = CreateThreadSlot(Record);
  CreateThreadSlot(Record);  // empty
  TestThread t;
  t.Run([&] {
    SetThreadValue(a, V(1));
    SetThreadValue(b, V(2));
  });
  SetThreadValue(a, V(3));
  CleanupThreadData(1);
  EXPECT_EQ(Destroyed(), (std::vector<void *>{V(1), V(2), V(3)}));
  EXPECT_EQ(Kernel::LiveBlocks(), baseline);
  EXPECT_EQ(GetThreadValue(a), nullptr);
  t.Run([&] { EXPECT_EQ(GetThreadValue(b), nullptr); });
}

// A destructor may use the registry: it runs after RegistryLock is released.
ThreadSlot *reentrySlot;
void Reenter(void *value) {
  Record(value);
  SetThreadValue(reentrySlot, V(uintptr_t(value) + 1000));
  GetThreadValue(reentrySlot);
}

TEST_F(RegistryTest, DestructorMayCallTheRegistry) {
  reentrySlot = CreateThreadSlot(Record);
  SetThreadValue(reentrySlot, V(5));  // keeps that slot through the sweep below
  ThreadSlot *slot = CreateThreadSlot(Reenter);
  SetThreadValue(slot, V(1));
  ASSERT_TRUE(RunTogether(1, [&](int) {
    SetThreadValue(slot, V(2));
    CleanupThreadData(0);  // destroys 2, which stores 1002 for this thread, then that
  }, 10000));
  EXPECT_EQ(Destroyed(), (std::vector<void *>{V(2), V(1002)}));
  // The process sweep takes `slot` first (the newer slot leads the list):
  // destroying 1 stores 1001 in reentrySlot, in place of 5, which the sweep
  // then takes too.
  CleanupThreadData(1);
  EXPECT_EQ(Destroyed(), (std::vector<void *>{V(1), V(2), V(1001), V(1002)}));
}

}  // namespace
