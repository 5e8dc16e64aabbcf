// The end of a test program (support/test_main.cpp) waits for the threads
// that are still starting or ending, and only for those.
#include <gtest/gtest.h>

#include "support/thread_startup.h"

namespace {
DWORD WINAPI WaitForQuit(void *quit) {
  WaitForSingleObject((HANDLE)quit, INFINITE);
  return 0;
}
}  // namespace

TEST(ProcessEndTest, OnlyAThreadNotYetStartedOrNotYetGoneIsWaitedFor) {
  ASSERT_TRUE(AwaitSettledThreads(30000));
  HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, WaitForQuit, quit, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  // Created, listed, and not yet through its start-up.
  EXPECT_EQ(UnsettledThreads(), 1);
  EXPECT_FALSE(AwaitSettledThreads(50));
  // Running (blocked in its own code): nothing to wait for.
  ResumeThread(thread);
  EXPECT_TRUE(AwaitSettledThreads(30000));
  EXPECT_EQ(UnsettledThreads(), 0);
  // Ended and gone.
  SetEvent(quit);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(quit);
  EXPECT_TRUE(AwaitSettledThreads(30000));
  EXPECT_EQ(UnsettledThreads(), 0);
}
