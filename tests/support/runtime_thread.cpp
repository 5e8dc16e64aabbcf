/*
 * Runs test code on other threads. TestThread keeps one thread waiting and passes it a task at a
 * time through a pair of events, while RunTogether holds a whole group at one event and then lets
 * it go. PumpMessages works on the calling thread's own message queue.
 */
#include "support/runtime_thread.h"

#include <vector>

TestThread::TestThread() {
  // Both events reset themselves, so one SetEvent lets one wait through. They must exist before
  // the thread starts, since Main waits at once.
  ready_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, Main, this, 0, &id_);
}

TestThread::~TestThread() {
  Join();
  CloseHandle(ready_);
  CloseHandle(done_);
}

DWORD WINAPI TestThread::Main(void *self) {
  TestThread *t = (TestThread *)self;
  for (;;) {
    WaitForSingleObject(t->ready_, INFINITE);
    if (t->quit_) return 0;
    t->task_();
    SetEvent(t->done_);
  }
}

void TestThread::Run(std::function<void()> task) {
  // The task is stored before the event is set, and that order is the only protection task_ has:
  // one caller at a time, and none after Join, when nobody would answer.
  task_ = std::move(task);
  SetEvent(ready_);
  WaitForSingleObject(done_, INFINITE);
}

void TestThread::Join() {
  // Makes a second call harmless, so the destructor can follow an explicit Join.
  if (!thread_) return;
  quit_ = true;
  SetEvent(ready_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

namespace {
struct Start {
  const std::function<void(int)> *body;
  HANDLE go;
  int index;
};
DWORD WINAPI TogetherMain(void *p) {
  Start *s = (Start *)p;
  WaitForSingleObject(s->go, INFINITE);
  (*s->body)(s->index);
  return 0;
}
}  // namespace

bool RunTogether(int count, const std::function<void(int)> &body, DWORD timeoutMs) {
  // Manual reset: a single SetEvent frees all the threads, even one that reaches its wait later.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Start *starts = new Start[count];
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; i++) {
    starts[i] = {&body, go, i};
    threads.push_back(CreateThread(nullptr, 0, TogetherMain, &starts[i], 0, nullptr));
  }
  SetEvent(go);
  bool ended = true;
  // One deadline covers the whole group. The signed difference below survives the wrap of the tick
  // count: deadline 0x10 and now 0xFFFFFFF0 leave 32 ms.
  DWORD deadline = GetTickCount() + timeoutMs;
  for (HANDLE t : threads) {
    DWORD now = GetTickCount();
    DWORD left = (LONG)(deadline - now) > 0 ? deadline - now : 0;
    if (WaitForSingleObject(t, left) != WAIT_OBJECT_0) ended = false;
  }
  // A hung thread keeps its handle and its start record: the test fails.
  if (ended) {
    for (HANDLE t : threads) CloseHandle(t);
    delete[] starts;
    CloseHandle(go);
  }
  return ended;
}

int PumpMessages() {
  MSG m;
  int n = 0;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&m);
    n++;
  }
  return n;
}
