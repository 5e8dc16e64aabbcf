// The counting twin of rasconv's failable memory and threads
// (tools/rasconv/base/failable.h), linked into test programs in place of the
// plain one: it counts every allocation and thread start, can make one of
// them fail, and says what is still held.  Serves the Wine tests and the
// native lane alike.
#ifndef TESTS_SUPPORT_FAILABLE_COUNTING_H
#define TESTS_SUPPORT_FAILABLE_COUNTING_H

#include "tools/rasconv/base/failable.h"

// From now on, request number n (0 the next; allocations and thread starts
// counted together, on every thread) fails, or none for -1.
void FailableFailRequest(long n);
// Requests since the last FailableFailRequest.
long FailableRequests();
// Blocks allocated and not freed, and threads started and not joined.
long FailableBlocksHeld();
long FailableThreadsHeld();

#endif
