// Memory and threads that say when they fail, for code built without
// exceptions: an allocation returns null, a thread start returns false
// (std::thread and operator new would end the process instead).  A test can
// make one request fail and can count what is still held.
#ifndef RASCONV_FAILABLE_H
#define RASCONV_FAILABLE_H

#include <pthread.h>
#include <stddef.h>

// Null when memory runs out (or count * size overflows, for the zeroed form).
void *FailableAlloc(size_t bytes);
void *FailableAllocZeroed(size_t count, size_t size);
void FailableFree(void *block);

struct FailableThread {
  pthread_t id;
};
// Starts run(argument) on a new thread; false when no thread could start.
bool FailableThreadStart(FailableThread *t, void *(*run)(void *), void *argument);
void FailableThreadJoin(FailableThread *t);

// For tests: from now on, request number n (0 the next; allocations and
// thread starts counted together, on every thread) fails, or none for -1.
void FailableFailRequest(long n);
// Requests since the last FailableFailRequest.
long FailableRequests();
// Blocks allocated and not freed, and threads started and not joined.
long FailableBlocksHeld();
long FailableThreadsHeld();

#endif
