#include "tools/rasconv/files/stream_input.h"

#include <stdlib.h>
#include <windows.h>

namespace {

const uint32_t LIMIT = 0x7FFFFFF0u;

// Grows the buffer so that at least 64 KiB are free; false at the limit.
bool MakeRoom(uint8_t **data, uint32_t size, uint32_t *capacity) {
  if (*capacity - size >= 65536) return true;
  uint32_t grown = *capacity < 65536 ? 1u << 20 : *capacity * 2;
  if (grown > LIMIT || grown < *capacity) grown = LIMIT;
  if (grown - size < 65536) return false;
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
    if (!MakeRoom(data, *size, &capacity)) {
      *error = ERROR_NOT_ENOUGH_MEMORY;
      break;
    }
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
