// The folder files/: names and files as Windows has them, wide names,
// wildcards, what a name stands for, collisions, targets and their
// replacement, output files, streams and interrupts.  Uses base/ only.
//
// An output that replaces its target only once it is complete, by the rules
// of target.h: the bytes go to a short temporary file beside the file to be
// replaced (the same directory, so that the final rename stays on one
// volume), which a finished output moves into place; a failed one is
// deleted, and an existing target keeps its old bytes.  A read-only target
// and a directory are refused before anything is written.  Standard output
// ("-") and devices (NUL, a pipe) cannot be replaced and are written
// directly.
#ifndef RASCONV_REPLACE_H
#define RASCONV_REPLACE_H

#include <stdint.h>
#include <wchar.h>

#include "tools/rasconv/base/outcome.h"
#include "tools/rasconv/files/target.h"

struct Replacement {
  const char *target;        // as the user named it
  Target file;               // what replacing it means
  wchar_t *temporaryWide;    // null when written directly
  char *temporary;           // the same in UTF-8, for the I/O table
  void *handle;              // the temporary file's, open until the end
                             // (or ReplacementByName)
};

// Examines the target and makes the temporary file; a failed outcome (the
// target refused, no temporary file) leaves nothing to end.  `plannedNew`:
// the run found the target missing when it began (TargetPlannedNew), so it
// is not examined again.
Outcome ReplacementBegin(Replacement *r, const char *target, bool plannedNew);
// True when the target itself is written (standard output, a device).
inline bool ReplacementIsDirect(const Replacement *r) { return r->temporary == nullptr; }
// The name to create and write: the temporary one, or the target itself.
const char *ReplacementPath(const Replacement *r);
// The open handle of the temporary file, to write through (the file is not
// opened again, and a new target is renamed through it); null when written
// directly or by name.
inline void *ReplacementHandle(const Replacement *r) { return r->handle; }
// Closes the handle, for a writer that opens ReplacementPath itself (the
// plug-in's save through the I/O table) or reads it back.
void ReplacementByName(Replacement *r);
// The one end of every begun output: commits when `written` is done (the
// outcome is then that of the commit: CAUSE_CANNOT_REPLACE naming the target
// when it fails), deletes the temporary file otherwise and hands `written`
// back.
Outcome ReplacementEnd(Replacement *r, const Outcome &written);

#endif
