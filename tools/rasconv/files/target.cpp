#include "tools/rasconv/files/target.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "tools/rasconv/files/interrupt.h"
#include "tools/rasconv/files/path_facts.h"

namespace {

// What a replaced file keeps of its target.
const DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

Target Kind(TargetKind kind, const wchar_t *path, uint32_t attributes, uint32_t error) {
  Target t = {kind, path ? _wcsdup(path) : nullptr, attributes, error};
  if (path && !t.path) t = Target{TARGET_FAILED, nullptr, 0, ERROR_NOT_ENOUGH_MEMORY};
  return t;
}

// Where the directory part of `path` ends (after its last separator).
size_t DirectoryLength(const wchar_t *path) {
  size_t at = 0;
  for (size_t i = 0; path[i]; i++)
    if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[i] == L':')) at = i + 1;
  return at;
}

LONG counter = 0;  // the run's outputs, for distinct temporary names

}  // namespace

Target TargetExamine(const wchar_t *target) {
  PathFacts f = PathFactsOf(target);
  Target t;
  switch (f.kind) {
    case PATH_MISSING: t = Kind(TARGET_NEW, target, 0, 0); break;
    case PATH_DEVICE: t = Kind(TARGET_DIRECT, target, 0, 0); break;
    case PATH_DIRECTORY: t = Kind(TARGET_DIRECTORY, nullptr, 0, 0); break;
    case PATH_UNKNOWN: t = Kind(TARGET_FAILED, nullptr, 0, f.error); break;
    case PATH_FILE:
      if (f.attributes & FILE_ATTRIBUTE_READONLY) t = Kind(TARGET_READ_ONLY, nullptr, 0, 0);
      else t = Kind(TARGET_EXISTING, f.finalPath ? f.finalPath : target, f.attributes & KEPT, 0);
      break;
  }
  PathFactsFree(&f);
  return t;
}

void TargetFree(Target *t) {
  free(t->path);
  t->path = nullptr;
}

wchar_t *TemporaryCreate(const Target *t, const char *shown, uint32_t *error) {
  size_t dir = DirectoryLength(t->path);
  size_t n = dir + 40;  // "rasconv-" + two numbers of at most 10 digits + "-" + ".tmp"
  wchar_t *name = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
  if (!name) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  wmemcpy(name, t->path, dir);
  // Made and registered under one hold: an interrupt in between would leave
  // the file behind.
  bool held = InterruptHold();
  *error = held ? 0 : ERROR_OPERATION_ABORTED;
  while (held) {
    unsigned long count = static_cast<unsigned long>(InterlockedIncrement(&counter));
    _snwprintf(name + dir, n - dir, L"rasconv-%lu-%lu.tmp", GetCurrentProcessId(), count);
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      if (!InterruptRegister(name, shown)) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        DeleteFileW(name);
      }
      break;
    }
    *error = GetLastError();
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) break;
  }
  if (held) InterruptRelease();
  if (*error) {
    free(name);
    return nullptr;
  }
  return name;
}

bool TemporaryCommit(wchar_t *temporary, const Target *t, uint32_t *error) {
  if (!InterruptHold()) {
    *error = ERROR_OPERATION_ABORTED;
    TemporaryDiscard(temporary);
    return false;
  }
  bool moved = true;
  if (t->kind == TARGET_EXISTING) {
    if (t->attributes) SetFileAttributesW(temporary, t->attributes);
    moved = ReplaceFileW(t->path, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
            MoveFileExW(temporary, t->path, MOVEFILE_REPLACE_EXISTING);
  } else {
    moved = MoveFileExW(temporary, t->path, 0);
  }
  if (!moved) *error = GetLastError();
  InterruptRelease();
  if (!moved) {
    TemporaryDiscard(temporary);
    return false;
  }
  InterruptForget(temporary);
  free(temporary);
  return true;
}

void TemporaryDiscard(wchar_t *temporary) {
  if (!temporary) return;
  DeleteFileW(temporary);
  InterruptForget(temporary);
  free(temporary);
}
