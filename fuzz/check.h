// Shared pieces of the fuzz targets: failing loudly, reading option bytes,
// keeping results alive, and the invariants every call must leave behind.
#ifndef SUNRAS_FUZZ_CHECK_H
#define SUNRAS_FUZZ_CHECK_H

#include <stddef.h>
#include <stdint.h>

// Prints the failed condition and aborts, so that libFuzzer keeps the input.
[[noreturn]] void FuzzFail(const char *file, int line, const char *what);
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) FuzzFail(__FILE__, __LINE__, #cond); \
  } while (0)

// No work buffer live and no file of the codec's own open after `call`.
void CheckClean(const char *call);

// Reads every byte so that the compiler keeps buffers and ASan sees the reads.
void Sink(const uint8_t *bytes, size_t count);
// Whether every one of the bytes has the value (true for none).
bool AllBytesAre(const uint8_t *bytes, size_t count, uint8_t value);

// The work one input may cause.  While fuzzing it stays small, so that an
// execution takes microseconds; with the native host's full limits (the
// native tests run every input with them too) each harness has the limits it
// names, which reach the large images.
//
// Sets the host's allocation limit for this input: `full` with full limits,
// else the host's fuzzing cap when that is smaller.  Call after
// NativeHost::Reset.
void LimitAllocations(uint32_t full);
// A harness's own budget (row bytes it takes, bytes it expands): `full` with
// full limits, else a small allowance that grows with the input's size.
uint64_t WorkBudget(uint64_t full, size_t inputSize);
// A reader's pixel limit: `limit` (0: none) with full limits; while fuzzing
// at most an image of the work budget's bytes (capped as the host caps a
// block) at four bytes a pixel, so that a small file declaring a large
// image costs no more than a small image does.
uint64_t PixelLimit(uint64_t limit, size_t inputSize);
// A read size for reading `bytes` bytes: `size`, widened while fuzzing so
// that they take at most `maxReads` reads (a read of a few bytes each under
// a long stream makes thousands of reads, each dearer than many bytes).
// Sizes below 1 stay as they are.
int32_t FewReads(int32_t size, uint64_t bytes, uint32_t maxReads);

// Option bytes at the front of an input; 0 once the input runs out.
struct Input {
  const uint8_t *data;
  size_t size;
  uint8_t Byte() {
    if (!size) return 0;
    size--;
    return *data++;
  }
};

#endif
