/*
 * Begin examines the target and opens a temporary file where one can be replaced; End commits or
 * discards it by how the writing went. In between, a null temporary name means that the target is
 * written directly. The target's name is kept as a pointer, not copied, so it must outlive End.
 */
#include "tools/rasconv/files/replace.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/base/utf.h"
#include "tools/rasconv/files/wide_path.h"

namespace {

Outcome Refused(Replacement *r, Cause cause, uint32_t error) {
  TargetFree(&r->file);
  return Failed(cause, r->target, error);
}

}  // namespace

Outcome ReplacementBegin(Replacement *r, const char *target, bool plannedNew) {
  memset(r, 0, sizeof *r);
  r->target = target;
  if (!strcmp(target, "-")) return Done();
  uint32_t error = 0;
  wchar_t *wide = WidePath(target, &error);
  if (!wide) return Failed(CAUSE_CANNOT_CREATE, target, error);
  r->file = plannedNew ? TargetPlannedNew(wide) : TargetExamine(wide);
  free(wide);
  switch (r->file.kind) {
    case TARGET_DIRECT: return Done();
    case TARGET_READ_ONLY: return Refused(r, CAUSE_TARGET_READ_ONLY, 0);
    case TARGET_DIRECTORY: return Refused(r, CAUSE_TARGET_DIRECTORY, 0);
    case TARGET_FAILED: return Refused(r, CAUSE_CANNOT_CREATE, r->file.error);
    case TARGET_NEW:
    case TARGET_EXISTING: break;
  }
  r->temporaryWide = TemporaryCreate(&r->file, target, &r->handle, &error);
  r->temporary = r->temporaryWide ? Utf8FromWide(r->temporaryWide, &error) : nullptr;
  if (r->temporary) return Done();
  // The file may exist already when only its UTF-8 name failed, so it is closed and deleted here;
  // both calls accept null.
  TemporaryClose(&r->handle);
  TemporaryDiscard(r->temporaryWide);
  r->temporaryWide = nullptr;
  return Refused(r, CAUSE_CANNOT_CREATE, error);
}

const char *ReplacementPath(const Replacement *r) { return r->temporary ? r->temporary : r->target; }

void ReplacementByName(Replacement *r) { TemporaryClose(&r->handle); }

Outcome ReplacementEnd(Replacement *r, const Outcome &written) {
  Outcome end = written;
  uint32_t error = 0;
  if (!OutcomeDone(written)) TemporaryClose(&r->handle);
  // Discard and commit each free the wide name, the commit even when it fails, so only the UTF-8
  // one is freed below.
  if (r->temporaryWide && !OutcomeDone(written)) TemporaryDiscard(r->temporaryWide);
  else if (r->temporaryWide && !TemporaryCommit(r->temporaryWide, &r->handle, &r->file, &error))
    end = Failed(CAUSE_CANNOT_REPLACE, r->target, error);
  free(r->temporary);
  TargetFree(&r->file);
  memset(r, 0, sizeof *r);
  return end;
}
