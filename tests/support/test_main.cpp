// The main of every GoogleTest program run under Wine.  It returns what the
// tests returned, only later: after every thread of the process has settled
// (support/thread_startup.h says why).  A crash after that, in a static
// destructor or a DLL's detach, still ends the process as a crash.
#include <gtest/gtest.h>
#include <stdio.h>

#include "support/thread_startup.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!AwaitSettledThreads(30000))
    fprintf(stderr, "test main: %d thread(s) still starting or ending at exit\n", UnsettledThreads());
  return result;
}
