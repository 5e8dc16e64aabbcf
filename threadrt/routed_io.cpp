// The routed file operations: the calling thread's I/O function with its user
// value appended.  No lock is held during the call.  A table without a
// function (the all-zero fallback record) fails the way callers test.
#include "boundary/fileio.h"
#include "threadrt/settings.h"

int32_t FileOpen(const char *name, int32_t flags, int32_t mode) {
  const FileIoTable &io = CurrentThreadSettings()->io;
  return io.openFn ? io.openFn(name, flags, mode, io.openUser) : -1;
}

int32_t FileRead(int32_t handle, void *buffer, int32_t count) {
  const FileIoTable &io = CurrentThreadSettings()->io;
  return io.readFn ? io.readFn(handle, buffer, count, io.readUser) : 0;
}

int32_t FileWrite(int32_t handle, const void *buffer, int32_t count) {
  const FileIoTable &io = CurrentThreadSettings()->io;
  return io.writeFn ? io.writeFn(handle, buffer, count, io.writeUser) : 0;
}

int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin) {
  const FileIoTable &io = CurrentThreadSettings()->io;
  return io.seekFn ? io.seekFn(handle, offset, origin, io.seekUser) : -1;
}

int32_t FileClose(int32_t handle) {
  const FileIoTable &io = CurrentThreadSettings()->io;
  return io.closeFn ? io.closeFn(handle, io.closeUser) : 0;
}
