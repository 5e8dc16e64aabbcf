// The rules for replacing an output's target.  The bytes go to a temporary
// file beside the file to be replaced, which takes its place only when the
// output is complete:
// - a read-only target is refused, and so is a directory;
// - a device or pipe (NUL, a FIFO) is written directly, as it cannot be
//   replaced;
// - a symbolic link is followed: the file it leads to is replaced, and the
//   link stays;
// - the new file keeps the target's attributes (hidden, system, archive,
//   not indexed) and, through ReplaceFileW, what Windows keeps with them
//   (access control list, creation time, short name);
// - the temporary name is short, `rasconv-PID-N.tmp` (PID the process id, N
//   counting the run's outputs), so that it fits beside a target whose own
//   name takes the whole length a directory allows; it is made with
//   CREATE_NEW, so that no file of another run is taken, and removed when
//   the run is interrupted (interrupt.h); it is made by a name looked up
//   exactly (exact_name.h), as no other file can have it.
#ifndef RASCONV_TARGET_H
#define RASCONV_TARGET_H

#include <stdint.h>
#include <wchar.h>

enum TargetKind {
  TARGET_NEW,        // nothing there yet
  TARGET_EXISTING,   // a file, replaced
  TARGET_DIRECT,     // a device or pipe, written directly
  TARGET_READ_ONLY,  // refused
  TARGET_DIRECTORY,  // refused
  TARGET_FAILED,     // cannot be told: `error`
};

struct Target {
  TargetKind kind;
  wchar_t *path;        // NEW, EXISTING: the file to write (where a link
                        // leads); DIRECT: the target (from malloc)
  uint32_t attributes;  // EXISTING: what the new file keeps
  uint32_t error;       // FAILED: the system error
  bool unasked;         // NEW as the run planned it, not asked again
};

Target TargetExamine(const wchar_t *target);
// A target that the run found missing when it began (its output folder held
// nothing): NEW without a question to the system, and renamed to by a name
// looked up exactly (exact_name.h).  A file that another program puts there
// meanwhile is replaced, as one that comes after the examination is.
Target TargetPlannedNew(const wchar_t *target);
void TargetFree(Target *t);

// Makes the empty temporary file beside t->path (NEW or EXISTING) and
// registers it for removal on an interrupt, which then names `shown` (the
// target as the user gave it) as not written; its name from malloc, or null
// with *error set.  *handle is the handle that made it, open for writing
// and for the rename that commits it (others may delete the file while it
// is open: the clean-up of an interrupted run); the caller writes through
// it and hands it to TemporaryCommit or TemporaryClose.
wchar_t *TemporaryCreate(const Target *t, const char *shown, void **handle, uint32_t *error);
// Closes the handle (null: nothing), for an output that is written by name.
void TemporaryClose(void **handle);
// Gives the finished temporary file the target's attributes and moves it
// into place; false with *error set (ERROR_OPERATION_ABORTED when the run was
// interrupted), the temporary file then deleted.  A new target is renamed
// through the open handle where the system can, and takes the place of a
// file that another writer put there meanwhile: of concurrent writers of one
// target, the last one wins.  A rename that finds the target held open (by
// such a writer, still looking at it) is tried again for a moment.  Closes
// *handle and frees `temporary` always.
bool TemporaryCommit(wchar_t *temporary, void **handle, const Target *t, uint32_t *error);
// Deletes the temporary file and frees its name.
void TemporaryDiscard(wchar_t *temporary);

#endif
