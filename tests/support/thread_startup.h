// Threads of the test process that are still starting or already ending.
//
// Wine 8 can kill a process with a Unix SIGSEGV when the process ends while
// one of its threads is still inside Wine's own thread start-up: that
// thread's signal handler faults, after every test has passed.  GoogleTest
// starts such threads itself (a watcher per thread that first uses one of its
// thread-local values, a SCOPED_TRACE for instance), and under load a new
// thread can wait longer than the rest of the program runs.  A test program
// therefore ends only once every thread has settled (tests/support/test_main.cpp).
#pragma once

#include <windows.h>

// Threads the system lists for this process, less those that have run their
// thread attach and not yet their detach, less the main thread: the threads
// still starting or ending.
int UnsettledThreads();
// Waits until no thread is starting or ending; false when some still is
// after `timeoutMs`.
bool AwaitSettledThreads(DWORD timeoutMs);
