#include "tools/rasconv/replace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

// A target that exists but is no disk file (a device such as NUL, a pipe)
// takes the bytes as they come: it cannot be replaced by a rename.
bool IsDevice(const char *target) {
  HANDLE h = CreateFileA(target, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;  // missing (or a directory): made, or refused, by the rename
  bool device = GetFileType(h) != FILE_TYPE_DISK;
  CloseHandle(h);
  return device;
}

}  // namespace

bool ReplacementBegin(Replacement *r, const char *target) {
  r->target = target;
  r->temporary = nullptr;
  if (!strcmp(target, "-") || IsDevice(target)) return true;
  size_t n = strlen(target) + 32;  // ".rasconv-" + at most 10 digits + ".tmp"
  r->temporary = static_cast<char *>(malloc(n));
  if (!r->temporary) return false;
  snprintf(r->temporary, n, "%s.rasconv-%lu.tmp", target, static_cast<unsigned long>(GetCurrentProcessId()));
  return true;
}

const char *ReplacementPath(const Replacement *r) { return r->temporary ? r->temporary : r->target; }

bool ReplacementCommit(Replacement *r, uint32_t *error) {
  if (!r->temporary) return true;
  if (!MoveFileExA(r->temporary, r->target, MOVEFILE_REPLACE_EXISTING)) {
    *error = GetLastError();
    ReplacementDiscard(r);
    return false;
  }
  free(r->temporary);
  r->temporary = nullptr;
  return true;
}

void ReplacementDiscard(Replacement *r) {
  if (!r->temporary) return;
  DeleteFileA(r->temporary);
  free(r->temporary);
  r->temporary = nullptr;
}

Outcome ReplacementEnd(Replacement *r, const Outcome &written) {
  if (!OutcomeDone(written)) {
    ReplacementDiscard(r);
    return written;
  }
  uint32_t error = 0;
  return ReplacementCommit(r, &error) ? Done() : Failed(CAUSE_CANNOT_REPLACE, r->target, error);
}
