#include "tools/rasconv/files/target.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/files/exact_name.h"
#include "tools/rasconv/files/interrupt.h"
#include "tools/rasconv/files/path_facts.h"
#include "tools/rasconv/files/wide_path.h"

namespace {

// What a replaced file keeps of its target.
const DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

Target Kind(TargetKind kind, const wchar_t *path, uint32_t attributes, uint32_t error) {
  Target t = {kind, path ? _wcsdup(path) : nullptr, attributes, error, false};
  if (path && !t.path) t = Target{TARGET_FAILED, nullptr, 0, ERROR_NOT_ENOUGH_MEMORY, false};
  return t;
}

LONG counter = 0;  // the run's outputs, for distinct temporary names

// The system's own form of a full path (\??\C:\dir\name), which a rename
// through a handle takes; from malloc.  A \\?\ path (every name's form,
// wide_path.h) is already full and changes only its head: asking Windows for
// its full path again would drop a last part's trailing dots and spaces
// (under Wine), and so name another file.
wchar_t *SystemPath(const wchar_t *path, uint32_t *error) {
  if (!wcsncmp(path, L"\\\\?\\", 4)) {
    wchar_t *system = _wcsdup(path);
    if (!system) *error = ERROR_NOT_ENOUGH_MEMORY;
    else system[1] = L'?';  // \\?\ to \??\, UNC\ kept
    return system;
  }
  DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
  wchar_t *full = n ? static_cast<wchar_t *>(malloc((n + 8) * sizeof(wchar_t))) : nullptr;
  if (!full) {
    *error = n ? ERROR_NOT_ENOUGH_MEMORY : GetLastError();
    return nullptr;
  }
  DWORD got = GetFullPathNameW(path, n, full + 8, nullptr);
  if (got == 0 || got >= n) {
    *error = got ? ERROR_BUFFER_OVERFLOW : GetLastError();
    free(full);
    return nullptr;
  }
  const wchar_t *name = full + 8;
  const wchar_t *head = L"\\??\\";
  if (!wcsncmp(name, L"\\\\?\\", 4)) name += 4;  // \\?\C:\... or \\?\UNC\...
  else if (name[0] == L'\\' && name[1] == L'\\') {
    head = L"\\??\\UNC";
    name += 1;
  }
  size_t at = wcslen(head);
  memmove(full + at, name, (wcslen(name) + 1) * sizeof(wchar_t));
  wmemcpy(full, head, at);
  return full;
}

// The name a rename through a handle takes for `path`: the system's form,
// or with `exact` the exactly looked-up one where there is one; from malloc.
wchar_t *RenameName(const wchar_t *path, bool exact, uint32_t *error) {
  wchar_t *name = exact ? ExactName(path) : nullptr;
  if (!name) return SystemPath(path, error);
  name[1] = L'?';  // the \\?\ head becomes \??\, the system's form
  return name;
}

// Renames the open file to `path`, in place of any file there; false with
// *error, ERROR_NOT_SUPPORTED when the system renames no open file.
bool RenameOpen(HANDLE h, const wchar_t *path, bool exact, uint32_t *error) {
  wchar_t *target = RenameName(path, exact, error);
  if (!target) return false;
  size_t bytes = wcslen(target) * sizeof(wchar_t);
  size_t size = offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t);
  FILE_RENAME_INFO *info = static_cast<FILE_RENAME_INFO *>(calloc(1, size));
  bool renamed = false;
  if (!info) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    memcpy(info->FileName, target, bytes);
    renamed = SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(size)) != 0;
    DWORD e = renamed ? 0 : GetLastError();
    if (e == ERROR_INVALID_PARAMETER || e == ERROR_CALL_NOT_IMPLEMENTED || e == ERROR_INVALID_FUNCTION) e = ERROR_NOT_SUPPORTED;
    *error = e;
  }
  free(info);
  free(target);
  return renamed;
}

// Whether a rename that found the target held open (ERROR_ACCESS_DENIED,
// ERROR_SHARING_VIOLATION) is tried again, after a pause: another writer of
// the same target renamed its file there a moment ago and still looks at
// it.  For at most about a fifth of a second.
bool HeldAgain(uint32_t error, int attempt) {
  if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 100) return false;
  Sleep(attempt < 8 ? 0 : 2);
  return true;
}

// Moves a finished temporary file to a new target, through its handle where
// the system can (else by name), in place of a file that another writer put
// there meanwhile; false with *error.
bool RenameNew(const wchar_t *temporary, HANDLE h, const Target *t, uint32_t *error) {
  const wchar_t *path = t->path;
  bool throughHandle = h != nullptr;
  for (int attempt = 1;; attempt++) {
    bool moved = throughHandle && RenameOpen(h, path, t->unasked, error);
    if (!moved && (!throughHandle || *error == ERROR_NOT_SUPPORTED)) {
      throughHandle = false;
      moved = MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING);
      *error = moved ? 0 : GetLastError();
    }
    if (moved || !HeldAgain(*error, attempt)) return moved;
  }
}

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

Target TargetPlannedNew(const wchar_t *target) {
  Target t = Kind(TARGET_NEW, target, 0, 0);
  t.unasked = t.kind == TARGET_NEW;
  return t;
}

void TargetFree(Target *t) {
  free(t->path);
  t->path = nullptr;
}

wchar_t *TemporaryCreate(const Target *t, const char *shown, void **handle, uint32_t *error) {
  *handle = nullptr;
  size_t dir = static_cast<size_t>(LastPart(t->path) - t->path);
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
  HANDLE h = INVALID_HANDLE_VALUE;
  while (held) {
    unsigned long count = static_cast<unsigned long>(InterlockedIncrement(&counter));
    _snwprintf(name + dir, n - dir, L"rasconv-%lu-%lu.tmp", GetCurrentProcessId(), count);
    // Kept in the usual form for every later use: once made, the name is
    // found at once.
    wchar_t *exact = ExactName(name);
    h = CreateFileW(exact ? exact : name, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD made = GetLastError();
    free(exact);
    if (h != INVALID_HANDLE_VALUE) {
      *error = 0;  // a name taken before this one is no failure
      if (!InterruptRegister(name, shown)) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        CloseHandle(h);
        DeleteFileW(name);
      }
      break;
    }
    *error = made;
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) break;
  }
  if (held) InterruptRelease();
  if (*error) {
    free(name);
    return nullptr;
  }
  *handle = h;
  return name;
}

void TemporaryClose(void **handle) {
  if (*handle) CloseHandle(*handle);
  *handle = nullptr;
}

bool TemporaryCommit(wchar_t *temporary, void **handle, const Target *t, uint32_t *error) {
  *error = 0;
  if (!InterruptHold()) {
    *error = ERROR_OPERATION_ABORTED;
    TemporaryClose(handle);
    TemporaryDiscard(temporary);
    return false;
  }
  bool moved = false;
  if (t->kind == TARGET_EXISTING) {
    TemporaryClose(handle);
    if (t->attributes) SetFileAttributesW(temporary, t->attributes);
    for (int attempt = 1; !moved; attempt++) {
      moved = ReplaceFileW(t->path, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
              MoveFileExW(temporary, t->path, MOVEFILE_REPLACE_EXISTING);
      *error = moved ? 0 : GetLastError();
      if (!moved && !HeldAgain(*error, attempt)) break;
    }
  } else {
    moved = RenameNew(temporary, *handle, t, error);
    TemporaryClose(handle);
  }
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
