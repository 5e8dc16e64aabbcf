/*
 * Reads files through the host's I/O table and lets their bytes serve later opens of the same
 * name. ReadFileStart opens the file, leaves measuring and reading to ReadOpen, and closes it
 * whatever the result. ServeInput may free the buffer it is given, so the caller goes on with the
 * pointer it returns and passes that to ServeInputEnd.
 */
#include "tools/rasconv/host/whole_file.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

// The file's first `limit` bytes (all of a shorter file) from the open
// handle; false with *error.
bool ReadOpen(HostFiles *files, int32_t handle, uint32_t limit, uint8_t **data, uint32_t *size, uint32_t *error) {
  const FileIoTable &io = files->table;
  int32_t end = io.seekFn(handle, 0, SEEK_FROM_END, io.seekUser);
  if (end < 0 || io.seekFn(handle, 0, SEEK_FROM_START, io.seekUser) != 0) {
    *error = files->record.lastError ? files->record.lastError : ERROR_SEEK;
    return false;
  }
  uint32_t length = static_cast<uint32_t>(end) < limit ? static_cast<uint32_t>(end) : limit;
  // An empty file still asks for one byte, since malloc(0) may return null and would pass for a
  // lack of memory.
  uint8_t *buffer = static_cast<uint8_t *>(malloc(length ? length : 1));
  if (!buffer) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  uint32_t got = 0;
  while (got < length) {
    int32_t n = io.readFn(handle, buffer + got, static_cast<int32_t>(length - got), io.readUser);
    // A short read is no error and the loop asks for the rest. A file that ends before its
    // measured length stops it with 0 and no system error, hence ERROR_HANDLE_EOF below.
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  if (got != length) {
    *error = files->record.lastError ? files->record.lastError : ERROR_HANDLE_EOF;
    free(buffer);
    return false;
  }
  *data = buffer;
  *size = length;
  return true;
}

}  // namespace

bool ReadWholeFile(HostFiles *files, const char *path, uint8_t **data, uint32_t *size, uint32_t *error) {
  return ReadFileStart(files, path, UINT32_MAX, data, size, error);
}

bool ReadFileStart(HostFiles *files, const char *path, uint32_t limit, uint8_t **data, uint32_t *size,
                   uint32_t *error) {
  *data = nullptr;
  *size = 0;
  *error = 0;
  files->record.lastError = 0;
  const FileIoTable &io = files->table;
  int32_t handle = io.openFn(path, OPEN_READ_ONLY, MODE_READ, io.openUser);
  if (handle == -1) {
    *error = files->record.lastError;
    return false;
  }
  bool ok = ReadOpen(files, handle, limit, data, size, error);
  io.closeFn(handle, io.closeUser);
  return ok;
}

uint8_t *ServeInput(HostFiles *files, const char *path, uint8_t *data, uint32_t size) {
  if (size > SERVED_INPUT_LIMIT || !strcmp(path, "-")) {
    free(data);
    return nullptr;
  }
  HostFilesServe(files, path, data, size);
  return data;
}

void ServeInputEnd(HostFiles *files, uint8_t *data) {
  // Serving ends before the bytes are freed, as the table's opens read straight from them.
  if (data) HostFilesServeEnd(files);
  free(data);
}
