// A test program whose one test passes and that then crashes in a static
// destructor, as a fault of ours at exit would: the test main must not turn
// that into a pass (exit_crash.cmake checks it).
#include <gtest/gtest.h>
#include <windows.h>

namespace {
struct CrashAtExit {
  // A page that may not be touched: under Wine a write through a null
  // pointer in a 32-bit process need not fault.
  ~CrashAtExit() {
    volatile int *page = (volatile int *)VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    *page = 1;
  }
} crashAtExit;
}  // namespace

TEST(ExitCrash, Passes) { SUCCEED(); }
