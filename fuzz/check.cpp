#include "fuzz/check.h"

#include <stdio.h>
#include <stdlib.h>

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

static volatile uint32_t sink;

void Sink(const uint8_t *bytes, size_t count) {
  uint32_t h = sink;
  for (size_t i = 0; i < count; i++) h = h * 31 + bytes[i];
  sink = h;
}
