/*
 * Supplies the open, read, write, seek and close functions of a FileIoTable, each of which gets
 * the HostFiles back through its `user` value. HostOpen decides by name and flags whether standard
 * input or output, the caller's output handle, bytes in memory or a file on disk is meant. It
 * returns a system handle or one of the reserved numbers, which the other functions test for
 * before they call the system. HostFilesInit must come first, and HostFilesEnd frees the copy of a
 * stream that HostOpen may have made.
 */
#include "tools/rasconv/host/host_io.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/host/standard_input.h"
#include "tools/rasconv/files/stream_input.h"
#include "tools/rasconv/files/wide_path.h"

namespace {

// `user` is the address of the HostFiles in 32 bits, so the object must lie where 32 bits reach
// it.
HostFiles *Files(uint32_t user) { return reinterpret_cast<HostFiles *>(static_cast<uintptr_t>(user)); }
IoRecord *Record(uint32_t user) { return &Files(user)->record; }

// To be called straight after the failed call, before another one changes the last error.
void Note(uint32_t user) { Record(user)->lastError = GetLastError(); }

HANDLE AsHandle(int32_t handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// Handle values that no real handle takes (real ones are multiples of 4).
const int32_t STDIN_HANDLE = 0x7FFFFFF1;
// Each of the four leaves 1 when divided by 4, and all are positive, so none looks like the -1 of
// a failure.
const int32_t STDOUT_HANDLE = 0x7FFFFFF5;
const int32_t STREAM_HANDLE = 0x7FFFFFF9;
const int32_t SERVED_HANDLE = 0x7FFFFFFD;

int32_t Refuse(uint32_t user, uint32_t error) {
  Record(user)->lastError = error;
  return -1;
}

// The input that cannot seek, read whole into the copy, which replaces the
// last one; `h` is closed.
int32_t CopyStream(HostFiles *files, const char *path, HANDLE h, uint32_t user) {
  uint8_t *data = nullptr;
  uint32_t size = 0, error = 0;
  bool read = ReadStreamWhole(h, &data, &size, &error);
  CloseHandle(h);
  char *name = read ? strdup(path) : nullptr;
  // No name means either that the read failed or that memory ran out; `read` tells which. The old
  // copy is dropped only after this point, so a failure leaves it usable.
  if (!name) {
    free(data);
    return Refuse(user, read ? ERROR_NOT_ENOUGH_MEMORY : error);
  }
  HostFilesEnd(files);
  files->streamName = name;
  files->stream = MemoryFile{data, size, 0};
  return STREAM_HANDLE;
}

// Why a name could not be opened: a directory is said as such.
uint32_t OpenError(const wchar_t *wide) {
  // Taken first, as GetFileAttributesW may replace the last error.
  DWORD error = GetLastError();
  DWORD attributes = GetFileAttributesW(wide);
  bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  return directory ? ERROR_IS_DIRECTORY : error;
}

// The special names are compared character for character: another spelling of the same file is
// opened on disk. Each of them answers only one direction, the output name for creating, the
// served and stream names for opening what exists.
int32_t SUNRAS_CALL HostOpen(const char *path, int32_t flags, int32_t, uint32_t user) {
  if (!strcmp(path, "-")) {
    if (flags & OPEN_CREATE) return STDOUT_HANDLE;
    uint32_t error = 0;
    if (StandardInputOpen(&error)) return STDIN_HANDLE;
    Record(user)->lastError = error;
    return -1;
  }
  HostFiles *files = Files(user);
  bool create = (flags & OPEN_CREATE) != 0;
  // The handle is given out as it stands, neither emptied nor rewound.
  if (create && files->output && !strcmp(path, files->outputName))
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(files->output));
  if (!create && files->servedName && !strcmp(path, files->servedName)) {
    files->served.position = 0;
    return SERVED_HANDLE;
  }
  if (!create && files->streamName && !strcmp(path, files->streamName)) {
    // A stream gives its bytes only once, so a second open reads the copy again from the start.
    // There is one position for each memory file, which every open of it shares and resets.
    files->stream.position = 0;
    return STREAM_HANDLE;
  }
  uint32_t error = 0;
  wchar_t *wide = WidePath(path, &error);
  if (!wide) return Refuse(user, error);
  DWORD access = GENERIC_READ;
  if ((flags & 3) != OPEN_READ_ONLY) access |= GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | (create ? FILE_SHARE_DELETE : 0);
  HANDLE h = CreateFileW(wide, access, share, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  // Asked before free, which could change the last error, and while the name still exists.
  if (h == INVALID_HANDLE_VALUE) error = OpenError(wide);
  free(wide);
  if (h == INVALID_HANDLE_VALUE) return Refuse(user, error);
  // Only an input opened just for reading is checked for being a stream; CopyStream then takes
  // over the handle and closes it.
  if (!create && access == GENERIC_READ && HandleIsStream(h)) return CopyStream(files, path, h, user);
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(h));
}

int32_t SUNRAS_CALL HostRead(int32_t handle, void *buffer, int32_t count, uint32_t user) {
  // Answered here because the unsigned casts below would turn a count of -1 into 4294967295.
  if (count <= 0) return 0;
  if (handle == STDIN_HANDLE) return static_cast<int32_t>(StandardInputRead(buffer, static_cast<uint32_t>(count)));
  if (handle == STREAM_HANDLE)
    return static_cast<int32_t>(MemoryFileRead(&Files(user)->stream, buffer, static_cast<uint32_t>(count)));
  if (handle == SERVED_HANDLE)
    return static_cast<int32_t>(MemoryFileRead(&Files(user)->served, buffer, static_cast<uint32_t>(count)));
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &got, nullptr)) {
    Note(user);
    return -1;
  }
  // At the end of a file ReadFile succeeds with 0 bytes, so 0 means the end and -1 a failure.
  return static_cast<int32_t>(got);
}

int32_t SUNRAS_CALL HostWrite(int32_t handle, const void *buffer, int32_t count, uint32_t user) {
  if (count <= 0) return 0;
  HANDLE h = handle == STDOUT_HANDLE ? GetStdHandle(STD_OUTPUT_HANDLE) : AsHandle(handle);
  DWORD put = 0;
  if (!WriteFile(h, buffer, static_cast<DWORD>(count), &put, nullptr)) {
    Note(user);
    return -1;
  }
  // A file takes fewer bytes than it is given only when its disk is full
  // (Wine passes the short write of a full Unix file system on as success).
  if (put < static_cast<DWORD>(count)) Record(user)->lastError = ERROR_DISK_FULL;
  // A short write returns the smaller count, not -1, with the error already recorded.
  return static_cast<int32_t>(put);
}

int32_t SUNRAS_CALL HostSeek(int32_t handle, int32_t offset, int32_t origin, uint32_t user) {
  if (handle == STDIN_HANDLE) return StandardInputSeek(offset, origin);
  if (handle == STREAM_HANDLE) return MemoryFileSeek(&Files(user)->stream, offset, origin);
  if (handle == SERVED_HANDLE) return MemoryFileSeek(&Files(user)->served, offset, origin);
  // An origin that is neither the current position nor the end counts from the beginning.
  DWORD method = origin == SEEK_FROM_CURRENT ? FILE_CURRENT : origin == SEEK_FROM_END ? FILE_END : FILE_BEGIN;
  DWORD pos = SetFilePointer(AsHandle(handle), offset, nullptr, method);
  // The returned value can also be a real position, so the last error decides.
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(pos);
}

int32_t SUNRAS_CALL HostClose(int32_t handle, uint32_t user) {
  // Nothing to close: the bytes in memory stay for the next open of the same name.
  if (handle == STDIN_HANDLE || handle == STDOUT_HANDLE || handle == STREAM_HANDLE || handle == SERVED_HANDLE)
    return 0;
  if (Files(user)->output && AsHandle(handle) == Files(user)->output) return 0;  // its owner closes it
  return CloseHandle(AsHandle(handle)) ? 0 : -1;
}

}  // namespace

// The table holds the address of this very object, so it must not be moved, and a copy's table
// would still lead to the original.
void HostFilesInit(HostFiles *files) {
  memset(files, 0, sizeof *files);
  FileIoTable *io = &files->table;
  uint32_t user = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(files));
  io->openFn = HostOpen;
  io->readFn = HostRead;
  io->writeFn = HostWrite;
  io->seekFn = HostSeek;
  io->closeFn = HostClose;
  io->openUser = io->readUser = io->writeUser = io->seekUser = io->closeUser = user;
}

// May be called again, as the pointers are cleared; CopyStream also uses it to drop the last copy.
void HostFilesEnd(HostFiles *files) {
  free(files->streamName);
  free(files->stream.data);
  files->streamName = nullptr;
  files->stream = MemoryFile{nullptr, 0, 0};
}

// Name and bytes are borrowed: both must stay valid until HostFilesServeEnd, which frees neither.
void HostFilesServe(HostFiles *files, const char *name, const uint8_t *data, uint32_t size) {
  files->servedName = name;
  files->served = MemoryFile{const_cast<uint8_t *>(data), size, 0};  // only ever read
}

void HostFilesServeEnd(HostFiles *files) {
  files->servedName = nullptr;
  files->served = MemoryFile{nullptr, 0, 0};
}

// The name is borrowed, and the handle stays the caller's: HostClose leaves it open while it is
// set here.
void HostFilesServeOutput(HostFiles *files, const char *name, void *handle) {
  files->outputName = name;
  files->output = handle;
}

// From here on HostClose would really close that handle, like any other.
void HostFilesServeOutputEnd(HostFiles *files) {
  files->outputName = nullptr;
  files->output = nullptr;
}
