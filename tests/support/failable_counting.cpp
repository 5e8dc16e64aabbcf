/*
 * Allocations and thread starts draw numbers from one shared counter, and the request whose number
 * equals `failing` is refused before the real call. Successes raise a held count that the matching
 * free or join lowers. Atomics keep the counts right across threads.
 */
#include "tests/support/failable_counting.h"

#include <stdint.h>
#include <stdlib.h>

#include <atomic>

namespace {

std::atomic<long> requests{0};
std::atomic<long> failing{-1};
std::atomic<long> blocksHeld{0};
std::atomic<long> threadsHeld{0};

// Counts the request; false when it is the one a test asked to fail.
bool Granted() { return requests.fetch_add(1) != failing.load(); }

}  // namespace

void *FailableAlloc(size_t bytes) {
  // Zero bytes become one, as malloc(0) may return null and look like a failure.
  void *block = Granted() ? malloc(bytes ? bytes : 1) : nullptr;
  if (block) blocksHeld++;
  return block;
}

void *FailableAllocZeroed(size_t count, size_t size) {
  // An overflowing product is refused before Granted, so it takes no number.
  if (size && count > SIZE_MAX / size) return nullptr;
  void *block = Granted() ? calloc(count ? count : 1, size ? size : 1) : nullptr;
  if (block) blocksHeld++;
  return block;
}

void FailableFree(void *block) {
  if (!block) return;
  blocksHeld--;
  free(block);
}

bool FailableThreadStart(FailableThread *t, void *(*run)(void *), void *argument) {
  if (!Granted() || pthread_create(&t->id, nullptr, run, argument) != 0) return false;
  threadsHeld++;
  return true;
}

void FailableThreadJoin(FailableThread *t) {
  pthread_join(t->id, nullptr);
  threadsHeld--;
}

void FailableFailRequest(long n) {
  // Disarmed first, so numbers restarting at 0 cannot hit the old target; with n = 2 the third
  // request fails.
  failing = -1;
  requests = 0;
  failing = n;
}

long FailableRequests() { return requests.load(); }
long FailableBlocksHeld() { return blocksHeld.load(); }
long FailableThreadsHeld() { return threadsHeld.load(); }
