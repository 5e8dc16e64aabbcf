/*
 * Serves file access over Win32 handles in two ways: as a table of callbacks and as a whole-file
 * read. Both take the name "-" from one process-wide buffer, filled by the first request and kept
 * afterwards, so standard input can be asked for again. A failed open, read or write callback
 * returns -1 and leaves the system error in the record whose address travels as the user value;
 * SystemReason turns such a code into words.
 */
#include "tools/rasconv/hostfile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

// Undoes the cast in FillFileIoTable; the address survives the 32-bit user value only where it
// fits in 32 bits.
IoRecord *Record(uint32_t user) { return reinterpret_cast<IoRecord *>(static_cast<uintptr_t>(user)); }

// Must run right after the failed call, before another system call replaces the last error.
void Note(uint32_t user) { Record(user)->lastError = GetLastError(); }

HANDLE AsHandle(int32_t handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// "-" names standard input or output.  Standard input cannot seek, and the
// plug-in seeks, so it is read whole once and served from memory through a
// handle value that no real handle takes (real ones are multiples of 4).
const int32_t STDIN_HANDLE = 0x7FFFFFF1;
const int32_t STDOUT_HANDLE = 0x7FFFFFF5;
struct {
  // Set once reading was tried, even if it failed: what a pipe has given up cannot be read again.
  bool read;
  // Null until a read succeeds; an empty input still gets a block, so null after an attempt means
  // failure.
  uint8_t *data;
  uint32_t size;
  uint32_t error;
  // One position for all opens of "-", set to 0 by each; a seek may leave it past the size.
  uint32_t position;
} standardInput;

bool ReadStandardInput(uint32_t *error) {
  if (standardInput.read) {
    *error = standardInput.error;
    return standardInput.data != nullptr;
  }
  standardInput.read = true;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  uint32_t size = 0, capacity = 0;
  uint8_t *data = nullptr;
  for (;;) {
    // Each read has at least 64 KiB of room. The capacity starts at 1 MiB and doubles; at 1 GiB
    // the next doubling, 0x80000000, exceeds the limit, so an input that nearly fills 1 GiB fails
    // as out of memory.
    if (capacity - size < 65536) {
      uint32_t grown = capacity < 65536 ? 1u << 20 : capacity * 2;
      uint8_t *bigger = grown > 0x7FFFFFF0u || grown < capacity ? nullptr : static_cast<uint8_t *>(realloc(data, grown));
      if (!bigger) {
        free(data);
        standardInput.error = ERROR_NOT_ENOUGH_MEMORY;
        *error = standardInput.error;
        return false;
      }
      data = bigger;
      capacity = grown;
    }
    DWORD got = 0;
    // A pipe whose writer has closed reports its end as a failed read, so a failure and zero bytes
    // both end the input.
    if (!ReadFile(in, data + size, capacity - size, &got, nullptr) || got == 0) break;
    size += got;
  }
  standardInput.data = data;
  standardInput.size = size;
  return true;
}

int32_t SUNRAS_CALL HostOpen(const char *path, int32_t flags, int32_t, uint32_t user) {
  if (!strcmp(path, "-")) {
    if (flags & OPEN_CREATE) return STDOUT_HANDLE;
    uint32_t error = 0;
    if (!ReadStandardInput(&error)) {
      Record(user)->lastError = error;
      return -1;
    }
    standardInput.position = 0;
    return STDIN_HANDLE;
  }
  DWORD access = GENERIC_READ;
  if ((flags & 3) != OPEN_READ_ONLY) access |= GENERIC_WRITE;
  DWORD disposition = (flags & OPEN_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(h));
}

int32_t SUNRAS_CALL HostRead(int32_t handle, void *buffer, int32_t count, uint32_t user) {
  if (count <= 0) return 0;
  if (handle == STDIN_HANDLE) {
    // A position past the end leaves 0 bytes, which reads as end of file. With size 100, position
    // 90 and count 32, n is 10 and the next read gives 0.
    uint32_t left = standardInput.position < standardInput.size ? standardInput.size - standardInput.position : 0;
    uint32_t n = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;
    memcpy(buffer, standardInput.data + standardInput.position, n);
    standardInput.position += n;
    return static_cast<int32_t>(n);
  }
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &got, nullptr)) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(got);
}

int32_t SUNRAS_CALL HostWrite(int32_t handle, const void *buffer, int32_t count, uint32_t user) {
  if (count <= 0) return 0;
  if (handle == STDOUT_HANDLE) handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)));
  DWORD put = 0;
  if (!WriteFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &put, nullptr)) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(put);
}

int32_t SUNRAS_CALL HostSeek(int32_t handle, int32_t offset, int32_t origin, uint32_t user) {
  if (handle == STDIN_HANDLE) {
    // 64 bits keep the sum from overflowing. From position 100, an offset of -200 gives -100: the
    // call returns -1 and the position stays at 100.
    int64_t base = origin == SEEK_FROM_CURRENT ? standardInput.position
                   : origin == SEEK_FROM_END   ? standardInput.size
                                               : 0;
    int64_t at = base + offset;
    if (at < 0 || at > 0x7FFFFFFF) return -1;
    standardInput.position = static_cast<uint32_t>(at);
    return static_cast<int32_t>(at);
  }
  DWORD method = origin == SEEK_FROM_CURRENT ? FILE_CURRENT
                 : origin == SEEK_FROM_END   ? FILE_END
                                             : FILE_BEGIN;
  DWORD pos = SetFilePointer(AsHandle(handle), offset, nullptr, method);
  // The failure value is also the plain number 0xFFFFFFFF, so the last error decides whether the
  // move failed.
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    Note(user);
    return -1;
  }
  return static_cast<int32_t>(pos);
}

int32_t SUNRAS_CALL HostClose(int32_t handle, uint32_t) {
  // Neither value is a system handle, and the buffered input must stay for later opens.
  if (handle == STDIN_HANDLE || handle == STDOUT_HANDLE) return 0;
  return CloseHandle(AsHandle(handle)) ? 0 : -1;
}

}  // namespace

// Stores only the record's address: it must stay in place while the table is used, and the first
// lastError is the caller's to set.
void FillFileIoTable(FileIoTable *io, IoRecord *record) {
  uint32_t user = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
  io->openFn = HostOpen;
  io->readFn = HostRead;
  io->writeFn = HostWrite;
  io->seekFn = HostSeek;
  io->closeFn = HostClose;
  io->openUser = io->readUser = io->writeUser = io->seekUser = io->closeUser = user;
}

bool ReadWholeFile(const char *path, uint8_t **data, uint32_t *size, uint32_t *error) {
  *data = nullptr;
  *size = 0;
  if (!strcmp(path, "-")) {  // the caller owns a copy
    if (!ReadStandardInput(error)) return false;
    // At least one byte, so that null means lack of memory and not an empty input.
    uint8_t *copy = static_cast<uint8_t *>(malloc(standardInput.size ? standardInput.size : 1));
    if (!copy) {
      *error = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    memcpy(copy, standardInput.data, standardInput.size);
    *data = copy;
    *size = standardInput.size;
    return true;
  }
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  bool ok = false;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  // As in HostSeek, 0xFFFFFFFF alone proves no failure. A file of 5 GiB has high = 1 and is
  // refused, like one of more than 0x7FFFFFF0 bytes.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    *error = GetLastError();
  } else if (high != 0 || low > 0x7FFFFFF0u) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    uint8_t *buffer = static_cast<uint8_t *>(malloc(low ? low : 1));
    DWORD got = 0;
    if (!buffer) {
      *error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (!ReadFile(h, buffer, low, &got, nullptr) || got != low) {
      *error = got != low ? ERROR_HANDLE_EOF : GetLastError();
      free(buffer);
    } else {
      *data = buffer;
      *size = low;
      ok = true;
    }
  }
  // *error is already set, so closing cannot replace the code the caller sees.
  CloseHandle(h);
  return ok;
}

const char *SystemReason(uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: return "no such file or directory";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "file is in use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "out of memory";
    case ERROR_HANDLE_EOF: return "file is truncated";
    case ERROR_MOD_NOT_FOUND: return "it or a library it needs is missing";
    case ERROR_BAD_EXE_FORMAT: return "not a 32-bit Windows library";
    case ERROR_WRITE_PROTECT: return "medium is write-protected";
    default: {
      // Shared by all calls: a second unlisted code overwrites the text returned for the first.
      static char text[32];  // the converter is single-threaded
      snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(error));
      return text;
    }
  }
}
