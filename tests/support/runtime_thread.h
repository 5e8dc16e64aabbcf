// Threads of the test's own for the per-thread runtime: one that runs tasks
// on request (so a test can act as that thread and end it when it wants),
// and a group that starts together.
#pragma once

#include <windows.h>

#include <functional>

class TestThread {
 public:
  TestThread();
  ~TestThread();  // joins when the test has not
  TestThread(const TestThread &) = delete;
  TestThread &operator=(const TestThread &) = delete;

  // Runs the task on the thread and waits for it.
  void Run(std::function<void()> task);
  // The thread returns; with the DLL loaded its thread detach runs before
  // this returns.
  void Join();
  DWORD Id() const { return id_; }

 private:
  static DWORD WINAPI Main(void *self);
  HANDLE thread_ = nullptr, ready_ = nullptr, done_ = nullptr;
  DWORD id_ = 0;
  std::function<void()> task_;
  bool quit_ = false;
};

// Starts `count` threads that run body(index) from the same moment, and
// waits until every one has returned.  False when a thread did not end in
// `timeoutMs` (a hang).
bool RunTogether(int count, const std::function<void(int)> &body, DWORD timeoutMs = 60000);

// Dispatches every message waiting for the calling thread; returns how many.
int PumpMessages();
