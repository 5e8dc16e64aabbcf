// What a command did with one file: done, or the one cause of its failure
// with what the message needs.  messages.h turns it into "rasconv: FILE:
// cause", and OutcomeStatus into the exit status.
#ifndef RASCONV_OUTCOME_H
#define RASCONV_OUTCOME_H

#include <stdint.h>

enum Cause {
  CAUSE_NONE,            // done
  CAUSE_DEFECTS_FOUND,   // check: defects were printed; no message
  CAUSE_PLUGIN,          // sunras.dll's result code, in `result`
  CAUSE_CANNOT_OPEN,     // the causes with a system error, in `systemError`
  CAUSE_CANNOT_CREATE,
  CAUSE_CANNOT_WRITE,
  CAUSE_CANNOT_REPLACE,
  CAUSE_CANNOT_MAKE_DIRECTORY,
  CAUSE_CANNOT_LOAD_LIBRARY,
  CAUSE_NO_ENTRY_POINT,  // `detail`: the entry point's name or "ordinal N"
  CAUSE_NO_MEMORY,
  CAUSE_NOT_AN_IMAGE,    // none of the readers knows the bytes
  CAUSE_UNREADABLE,      // `detail`: a reader's cause ("truncated: 20 of 30 rows missing")
  CAUSE_TOO_LARGE,       // `detail`: the size and the limit
  CAUSE_NO_PIXEL_DATA,   // `detail`: the defect that leaves not one whole row
  CAUSE_DAMAGE_REFUSED,  // --strict: the defects were printed; nothing written
  CAUSE_NO_PIXELS,       // width or height 0
  CAUSE_NO_ROWS,         // the load delivered no row
  CAUSE_CANNOT_REPAIR,   // `detail`: the defect and what it is
  CAUSE_STILL_DEFECTIVE, // likewise, found in the repaired file
  CAUSE_CANNOT_READ_BACK,
  CAUSE_TARGET_READ_ONLY,       // an output's target, refused
  CAUSE_TARGET_DIRECTORY,
  CAUSE_NOT_A_DIRECTORY,        // --out-dir names a file
  CAUSE_SAME_OUTPUT,            // `detail`: the inputs that would both write it
  CAUSE_OUTPUT_IS_INPUT,
  CAUSE_NO_MATCH,               // a wildcard pattern
  CAUSE_WILDCARD_IN_DIRECTORY,
  CAUSE_CANNOT_LIST,            // its directory, with a system error
};

// What the plug-in was asked to do, for the meaning of its result.
enum Operation { OP_PROBE, OP_LOAD, OP_SAVE };

struct Outcome {
  Cause cause;
  const char *file;  // the file the message names; it outlives the outcome
  int32_t result;    // CAUSE_PLUGIN
  Operation op;
  int32_t depth;     // the file's or the requested depth, for CAUSE_PLUGIN
  uint32_t systemError;  // 0 when no system call failed
  // Done, but the input was damaged: written as far as it could be read,
  // the damage named on standard error (exit status OUTCOME_DAMAGED).
  bool damaged;
  char detail[200];
};

Outcome Done();
Outcome Failed(Cause cause, const char *file, uint32_t systemError = 0);
Outcome PluginFailed(const char *file, int32_t result, Operation op, uint32_t systemError, int32_t depth);
// With a detail text (defects, entry points), cut to fit.
Outcome FailedWith(Cause cause, const char *file, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The exit statuses: done, failed, a usage error, written from damaged input.
enum { EXIT_DONE = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_DAMAGED = 3 };

inline bool OutcomeDone(const Outcome &o) { return o.cause == CAUSE_NONE; }
// The exit status the outcome asks for.
inline int OutcomeStatus(const Outcome &o) {
  return o.cause != CAUSE_NONE ? EXIT_FAILED : o.damaged ? EXIT_DAMAGED : EXIT_DONE;
}
// The status of a run of several files: a failure outweighs damage, damage
// a clean file.
inline int WorseStatus(int a, int b) {
  if (a == EXIT_FAILED || b == EXIT_FAILED) return EXIT_FAILED;
  return a == EXIT_DAMAGED || b == EXIT_DAMAGED ? EXIT_DAMAGED : EXIT_DONE;
}

#endif
