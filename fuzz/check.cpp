#include "fuzz/check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/native_host.h"

void FuzzFail(const char *file, int line, const char *what) {
  fprintf(stderr, "\nfuzz check failed at %s:%d: %s\n", file, line, what);
  abort();
}

void CheckClean(const char *call) {
  if (NativeHost::LiveBlocks() != 0) {
    fprintf(stderr, "\nafter %s: %d work buffer(s) still live\n", call, (int)NativeHost::LiveBlocks());
    abort();
  }
  if (NativeHost::OpenFiles() != 0) {
    fprintf(stderr, "\nafter %s: %d file(s) still open\n", call, NativeHost::OpenFiles());
    abort();
  }
}

void LimitAllocations(uint32_t full) {
  bool small = !NativeHost::FullLimits() && NativeHost::FUZZ_ALLOCATION_LIMIT < full;
  NativeHost::SetAllocationLimit(small ? NativeHost::FUZZ_ALLOCATION_LIMIT : full);
}

int32_t FewReads(int32_t size, uint64_t bytes, uint32_t maxReads) {
  if (NativeHost::FullLimits() || size < 1 || bytes / maxReads <= (uint64_t)size) return size;
  uint64_t wide = bytes / maxReads;
  return wide < 0x7FFFFFFF ? (int32_t)wide : 0x7FFFFFFF;
}

// Work in proportion to the input, as in a reader whose work follows the
// bytes it is given: large work then takes a large input, which the fuzzer
// makes seldom.
uint64_t WorkBudget(uint64_t full, size_t inputSize) {
  const uint64_t BASE = 2048, PER_INPUT_BYTE = 4;
  if (NativeHost::FullLimits()) return full;
  uint64_t small = BASE + PER_INPUT_BYTE * (uint64_t)inputSize;
  return small < full ? small : full;
}

uint64_t PixelLimit(uint64_t limit, size_t inputSize) {
  if (NativeHost::FullLimits()) return limit;
  const uint64_t pixels = WorkBudget(NativeHost::FUZZ_ALLOCATION_LIMIT, inputSize) / 4;
  return limit && limit < pixels ? limit : pixels;
}

// A copy checks the whole range against the sanitizer's shadow at the speed
// of a copy, and one through a volatile pointer is never dropped.
static uint8_t scratch[4096];
static uint8_t *volatile sinkTarget = scratch;

void Sink(const uint8_t *bytes, size_t count) {
  for (size_t done = 0; done < count;) {
    size_t n = count - done < sizeof scratch ? count - done : sizeof scratch;
    memcpy(sinkTarget, bytes + done, n);
    done += n;
  }
}

bool AllBytesAre(const uint8_t *bytes, size_t count, uint8_t value) {
  // Each byte equals the next and the first is the value.
  return count == 0 || (bytes[0] == value && memcmp(bytes, bytes + 1, count - 1) == 0);
}
