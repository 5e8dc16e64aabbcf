/*
 * Zero-byte requests are raised to one byte, so null from either allocator means failure, never an
 * empty block.
 */
#include "tools/rasconv/base/failable.h"

#include <stdint.h>
#include <stdlib.h>

void *FailableAlloc(size_t bytes) { return malloc(bytes ? bytes : 1); }

void *FailableAllocZeroed(size_t count, size_t size) {
  // Dividing tests the product's range without computing count * size, which could wrap.
  if (size && count > SIZE_MAX / size) return nullptr;
  return calloc(count ? count : 1, size ? size : 1);
}

void FailableFree(void *block) { free(block); }

bool FailableThreadStart(FailableThread *t, void *(*run)(void *), void *argument) {
  return pthread_create(&t->id, nullptr, run, argument) == 0;
}

void FailableThreadJoin(FailableThread *t) { pthread_join(t->id, nullptr); }
