/*
 * Holds one copy of standard input for the whole process, filled by the first open and rewound by
 * each open, so reads and seeks must follow a successful open.
 */
#include "tools/rasconv/host/standard_input.h"

#include <windows.h>

#include "tools/rasconv/host/memory_file.h"
#include "tools/rasconv/files/stream_input.h"

namespace {

struct {
  bool read;
  bool ok;
  uint32_t error;
  MemoryFile file;
} input;

}  // namespace

bool StandardInputOpen(uint32_t *error) {
  if (!input.read) {
    // Set before the outcome is known: bytes already taken from a pipe cannot be read again, so a
    // failure is kept, not retried.
    input.read = true;
    input.ok = ReadStreamWhole(GetStdHandle(STD_INPUT_HANDLE), &input.file.data, &input.file.size, &input.error);
  }
  *error = input.error;
  input.file.position = 0;
  return input.ok;
}

uint32_t StandardInputRead(void *buffer, uint32_t count) { return MemoryFileRead(&input.file, buffer, count); }

int32_t StandardInputSeek(int32_t offset, int32_t origin) { return MemoryFileSeek(&input.file, offset, origin); }
