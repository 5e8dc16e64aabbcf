// An output that replaces its target only once it is complete.  The bytes go
// to a temporary file beside the target (the same directory, so that the
// final rename stays on one volume): TARGET.rasconv-PID.tmp, PID being this
// process's id, so that neither a user's file nor another rasconv run uses
// the name.  A finished output is moved over the target; a failed one is
// deleted, and an existing target keeps its old bytes.  Standard output
// ("-") and devices (NUL, a pipe) cannot be replaced and are written
// directly.
#ifndef RASCONV_REPLACE_H
#define RASCONV_REPLACE_H

#include <stdint.h>

#include "tools/rasconv/outcome.h"

struct Replacement {
  const char *target;
  char *temporary;  // null when written directly
};

// False when memory runs out.
bool ReplacementBegin(Replacement *r, const char *target);
// True when the target itself is written (standard output, a device).
inline bool ReplacementIsDirect(const Replacement *r) { return r->temporary == nullptr; }
// The name to create and write: the temporary one, or the target itself.
const char *ReplacementPath(const Replacement *r);
// Moves the finished temporary file over the target; false with *error (the
// system error) when that fails, the temporary file then deleted.
bool ReplacementCommit(Replacement *r, uint32_t *error);
// Deletes the temporary file, if it was made; the target is left alone.
void ReplacementDiscard(Replacement *r);
// The one end of every output: commits when `written` is done (the outcome
// is then that of the commit: CAUSE_CANNOT_REPLACE naming the target when it
// fails), discards otherwise and hands `written` back.
Outcome ReplacementEnd(Replacement *r, const Outcome &written);

#endif
