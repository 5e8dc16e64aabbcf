/*
 * Implements the I/O table over Win32 handles, with "-" led to the memory copy of standard input
 * or to standard output. HostFilesInit gives all five functions the address of one IoRecord as
 * their user value, and a failed open, read, write or seek leaves its system error there. Handles
 * travel as int32_t: a Win32 handle narrowed by HostOpen, or one of two marker values for the
 * standard streams.
 */
#include "tools/rasconv/host_io.h"

#include <string.h>
#include <windows.h>

#include "tools/rasconv/standard_input.h"

namespace {

IoRecord *Record(uint32_t user) { return reinterpret_cast<IoRecord *>(static_cast<uintptr_t>(user)); }

// Call it straight after the failed call, before another system call can replace the last error.
void Note(uint32_t user) { Record(user)->lastError = GetLastError(); }

// Undoes the narrowing in HostOpen. Windows handles have only 32 significant bits, and the signed
// cast restores the upper half in a 64-bit process.
HANDLE AsHandle(int32_t handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// Handle values that no real handle takes (real ones are multiples of 4).
const int32_t STDIN_HANDLE = 0x7FFFFFF1;
const int32_t STDOUT_HANDLE = 0x7FFFFFF5;

int32_t SUNRAS_CALL HostOpen(const char *path, int32_t flags, int32_t, uint32_t user) {
  if (!strcmp(path, "-")) {
    if (flags & OPEN_CREATE) return STDOUT_HANDLE;
    uint32_t error = 0;
    if (StandardInputOpen(&error)) return STDIN_HANDLE;
    Record(user)->lastError = error;
    return -1;
  }
  DWORD access = GENERIC_READ;
  // The low two bits of the flags are the access mode; any mode but read-only gets both read and
  // write access.
  if ((flags & 3) != OPEN_READ_ONLY) access |= GENERIC_WRITE;
  DWORD disposition = (flags & OPEN_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(h));
}

int32_t SUNRAS_CALL HostRead(int32_t handle, void *buffer, int32_t count, uint32_t user) {
  // A negative count would become a huge DWORD below, so it is turned away along with 0.
  if (count <= 0) return 0;
  if (handle == STDIN_HANDLE) return static_cast<int32_t>(StandardInputRead(buffer, static_cast<uint32_t>(count)));
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &got, nullptr)) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(got);
}

int32_t SUNRAS_CALL HostWrite(int32_t handle, const void *buffer, int32_t count, uint32_t user) {
  if (count <= 0) return 0;
  // Standard output is looked up at each write, as its marker is not a handle that WriteFile could
  // use.
  HANDLE h = handle == STDOUT_HANDLE ? GetStdHandle(STD_OUTPUT_HANDLE) : AsHandle(handle);
  DWORD put = 0;
  if (!WriteFile(h, buffer, static_cast<DWORD>(count), &put, nullptr)) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(put);
}

int32_t SUNRAS_CALL HostSeek(int32_t handle, int32_t offset, int32_t origin, uint32_t user) {
  if (handle == STDIN_HANDLE) return StandardInputSeek(offset, origin);
  // An origin that is neither current nor end counts from the start, as in MemoryFileSeek.
  DWORD method = origin == SEEK_FROM_CURRENT ? FILE_CURRENT : origin == SEEK_FROM_END ? FILE_END : FILE_BEGIN;
  DWORD pos = SetFilePointer(AsHandle(handle), offset, nullptr, method);
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(pos);
}

int32_t SUNRAS_CALL HostClose(int32_t handle, uint32_t) {
  // The standard streams stay open, so "-" can be opened again. A failed close is not noted in the
  // record, which keeps the error of an earlier call.
  if (handle == STDIN_HANDLE || handle == STDOUT_HANDLE) return 0;
  return CloseHandle(AsHandle(handle)) ? 0 : -1;
}

}  // namespace

void HostFilesInit(HostFiles *files) {
  memset(files, 0, sizeof *files);
  FileIoTable *io = &files->table;
  // Points into `files` itself, so the table is valid only while the structure stays at this
  // address.
  uint32_t user = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&files->record));
  io->openFn = HostOpen;
  io->readFn = HostRead;
  io->writeFn = HostWrite;
  io->seekFn = HostSeek;
  io->closeFn = HostClose;
  io->openUser = io->readUser = io->writeUser = io->seekUser = io->closeUser = user;
}
