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
