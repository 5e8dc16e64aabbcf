#include "tools/rasconv/files/stream_input.h"

#include <stdlib.h>
#include <windows.h>

namespace {

// A buffer grows by doubling, and a 32-bit process finds no room for a
// second one of 2 GB beside the first: 1 GB is the limit, said as such.
const uint32_t LIMIT = 1u << 30;

// Grows the buffer so that at least 64 KiB are free (at the limit: any);
// false with *error set when it cannot.
bool MakeRoom(uint8_t **data, uint32_t size, uint32_t *capacity, uint32_t *error) {
  if (*capacity - size >= 65536 || (*capacity == LIMIT && size < LIMIT)) return true;
  *error = *capacity == LIMIT ? ERROR_FILE_TOO_LARGE : ERROR_NOT_ENOUGH_MEMORY;
  if (*capacity == LIMIT) return false;
  uint32_t grown = *capacity < 65536 ? 1u << 20 : *capacity * 2;
  if (grown > LIMIT) grown = LIMIT;
  uint8_t *bigger = static_cast<uint8_t *>(realloc(*data, grown));
  if (!bigger) return false;
  *data = bigger;
  *capacity = grown;
  return true;
}

}  // namespace

bool HandleIsStream(void *handle) {
  DWORD type = GetFileType(handle);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

bool ReadStreamWhole(void *handle, uint8_t **data, uint32_t *size, uint32_t *error) {
  *data = nullptr;
  *size = 0;
  uint32_t capacity = 0;
  for (;;) {
    if (!MakeRoom(data, *size, &capacity, error)) break;
    DWORD got = 0;
    if (!ReadFile(handle, *data + *size, capacity - *size, &got, nullptr)) {
      DWORD e = GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return true;  // the writer closed its end
      *error = e;
      break;
    }
    if (got == 0) return true;
    *size += got;
  }
  free(*data);
  *data = nullptr;
  *size = 0;
  return false;
}
