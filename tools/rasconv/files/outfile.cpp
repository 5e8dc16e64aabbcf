/*
 * Gathers bytes in a 256 KiB buffer, which the appender empties through WriteAll into standard
 * output, a file created here or a handle lent by the caller. The OutFile is itself the appender's
 * context, so it must stay at one address from open to close. A failure is remembered in it and
 * makes the close return false.
 */
#include "tools/rasconv/files/outfile.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/files/wide_path.h"

namespace {

const uint32_t BUFFER_SIZE = 256 * 1024;

bool WriteAll(void *context, const uint8_t *at, uint32_t count) {
  OutFile *f = static_cast<OutFile *>(context);
  // One WriteFile may take only part of the bytes, so the rest is offered again; taking none
  // counts as failure, or the loop would never end.
  while (count > 0) {
    DWORD put = 0;
    if (!WriteFile(f->handle, at, count, &put, nullptr) || put == 0) {
      f->error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
      f->failed = true;
      return false;
    }
    at += put;
    count -= put;
  }
  return true;
}

}  // namespace

namespace {

bool Buffer(OutFile *f) {
  memset(f, 0, sizeof *f);
  f->buffer = static_cast<uint8_t *>(malloc(BUFFER_SIZE));
  if (!f->buffer) {
    f->error = ERROR_NOT_ENOUGH_MEMORY;
    f->failed = true;
    return false;
  }
  AppenderStart(&f->out, f->buffer, BUFFER_SIZE, WriteAll, f);
  return true;
}

}  // namespace

bool OutFileAdopt(OutFile *f, void *handle) {
  if (!Buffer(f)) return false;
  // Set after Buffer, which zeroes the whole struct.
  f->handle = handle;
  f->borrowed = true;
  return true;
}

bool OutFileOpen(OutFile *f, const char *path) {
  if (!Buffer(f)) return false;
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
    // With the buffer null, a later OutFileClose returns at once and touches no handle.
    free(f->buffer);
    f->buffer = nullptr;
    return false;
  }
  f->handle = h;
  return true;
}

bool OutFileWrite(OutFile *f, const void *bytes, uint32_t count) {
  if (count >= BUFFER_SIZE) AppenderFlush(&f->out);  // then the bytes pass uncopied
  return AppenderPut(&f->out, bytes, count);
}

bool OutFileClose(OutFile *f, bool keep) {
  if (!f->buffer) return false;  // never opened
  if (keep) AppenderFlush(&f->out);
  // A failed close is recorded only when nothing failed before, so the first error is the one
  // reported.
  if (!f->isStdout && !f->borrowed && !CloseHandle(f->handle) && !f->failed) {
    f->error = GetLastError();
    f->failed = true;
  }
  free(f->buffer);
  f->buffer = nullptr;
  return keep && !f->failed;
}
