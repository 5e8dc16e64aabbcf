// Memory and threads that say when they fail, for code built without
// exceptions: an allocation returns null, a thread start returns false
// (std::thread and operator new would end the process instead).
//
// The functions are linked by the program, not by the commands' library:
// rasconv takes the plain ones (base/failable.cpp, nothing but the C
// runtime and pthreads), test programs a counting twin that can make any one
// request fail (tests/support/failable_counting.h).  The shipped program
// carries no counter and no switch.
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

#endif
