/*
 * Takes in the whole of standard input at the first open and serves reads and seeks from memory,
 * so that even a pipe can be read like a file. The buffer, its size and the position are shared by
 * all callers; a later open reads nothing more and only rewinds.
 */
#include "tools/rasconv/standard_input.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "boundary/host.h"

namespace {

struct {
  bool read;
  uint8_t *data;
  uint32_t size;
  uint32_t error;
  uint32_t position;
} input;

// Grows the buffer so that at least 64 KiB are free; false at 2 GB.
bool MakeRoom(uint32_t *capacity) {
  if (*capacity - input.size >= 65536) return true;
  // Capacity goes from 0 to 1 MiB and then doubles; after 1 GiB the next step, 0x80000000, is over
  // the limit and refused.
  uint32_t grown = *capacity < 65536 ? 1u << 20 : *capacity * 2;
  uint8_t *bigger = grown > 0x7FFFFFF0u || grown < *capacity
                        ? nullptr
                        : static_cast<uint8_t *>(realloc(input.data, grown));
  if (!bigger) return false;
  input.data = bigger;
  *capacity = grown;
  return true;
}

void ReadAll() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  uint32_t capacity = 0;
  for (;;) {
    if (!MakeRoom(&capacity)) {
      free(input.data);
      input.data = nullptr;
      input.error = ERROR_NOT_ENOUGH_MEMORY;
      return;
    }
    DWORD got = 0;
    // A pipe whose writer has closed makes ReadFile fail, so failure ends the input as zero bytes
    // do.
    if (!ReadFile(in, input.data + input.size, capacity - input.size, &got, nullptr) || got == 0) return;
    input.size += got;
  }
}

}  // namespace

bool StandardInputOpen(uint32_t *error) {
  if (!input.read) {
    input.read = true;
    ReadAll();
  }
  *error = input.error;
  input.position = 0;
  return input.data != nullptr || input.error == 0;
}

uint32_t StandardInputRead(void *buffer, uint32_t count) {
  // A seek may have gone past the end, where the plain subtraction would wrap.
  uint32_t left = input.position < input.size ? input.size - input.position : 0;
  uint32_t n = count < left ? count : left;
  if (n) memcpy(buffer, input.data + input.position, n);
  input.position += n;
  return n;
}

int32_t StandardInputSeek(int32_t offset, int32_t origin) {
  int64_t base = origin == SEEK_FROM_CURRENT ? input.position : origin == SEEK_FROM_END ? input.size : 0;
  int64_t at = base + offset;
  if (at < 0 || at > 0x7FFFFFFF) return -1;
  input.position = static_cast<uint32_t>(at);
  return static_cast<int32_t>(at);
}
