/*
 * Collects output in a heap buffer and hands it to WriteFile when the buffer fills and at a close
 * that keeps the file. The order is one open, then writes, then one close, which frees the buffer.
 * The first failure sets failed and stores an error code; later writes and flushes then do
 * nothing, so the result of the close covers the whole run.
 */
#include "tools/rasconv/outfile.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/wide_path.h"

namespace {

const uint32_t BUFFER_SIZE = 256 * 1024;

bool Flush(OutFile *f) {
  if (f->failed) return false;
  const uint8_t *at = f->buffer;
  // WriteFile may take fewer bytes than asked, so the loop continues from where it stopped. A call
  // that takes none counts as a failure, or the loop would not end.
  while (f->used > 0) {
    DWORD put = 0;
    if (!WriteFile(f->handle, at, f->used, &put, nullptr) || put == 0) {
      f->error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
      f->failed = true;
      return false;
    }
    at += put;
    f->used -= put;
  }
  return true;
}

}  // namespace

bool OutFileOpen(OutFile *f, const char *path) {
  memset(f, 0, sizeof *f);
  f->buffer = static_cast<uint8_t *>(malloc(BUFFER_SIZE));
  if (!f->buffer) {
    f->error = ERROR_NOT_ENOUGH_MEMORY;
    f->failed = true;
    return false;
  }
  if (!strcmp(path, "-")) {
    f->isStdout = true;
    f->handle = GetStdHandle(STD_OUTPUT_HANDLE);
    return true;
  }
  // Deleting while open is allowed: the clean-up of an interrupted run.
  wchar_t *wide = WidePath(path, &f->error);
  HANDLE h = wide ? CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr)
                  : INVALID_HANDLE_VALUE;
  if (wide && h == INVALID_HANDLE_VALUE) f->error = GetLastError();
  free(wide);
  if (h == INVALID_HANDLE_VALUE) {
    f->failed = f->createFailed = true;
    free(f->buffer);
    f->buffer = nullptr;
    return false;
  }
  f->handle = h;
  return true;
}

bool OutFileWrite(OutFile *f, const void *bytes, uint32_t count) {
  const uint8_t *in = static_cast<const uint8_t *>(bytes);
  while (count > 0 && !f->failed) {
    // Room is at least 1, because a full buffer is flushed at once. With 262000 bytes used, a
    // 200-byte write copies 144, flushes, then copies 56.
    uint32_t room = BUFFER_SIZE - f->used;
    uint32_t n = count < room ? count : room;
    memcpy(f->buffer + f->used, in, n);
    f->used += n;
    in += n;
    count -= n;
    if (f->used == BUFFER_SIZE) Flush(f);
  }
  return !f->failed;
}

bool OutFileClose(OutFile *f, bool keep) {
  if (!f->buffer) return false;  // never opened
  if (keep) Flush(f);
  // Standard output is not closed here. A close error is kept only if nothing failed earlier.
  if (!f->isStdout && !CloseHandle(f->handle) && !f->failed) {
    f->error = GetLastError();
    f->failed = true;
  }
  free(f->buffer);
  f->buffer = nullptr;
  return keep && !f->failed;
}
