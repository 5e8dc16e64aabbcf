// An output file written in order through a buffer: a file created (or
// replaced) by its UTF-8 name, or standard output for "-".  Removing a failed or
// abandoned output is its Replacement's job (replace.h): the name written
// may be a device, which must never be deleted.
#ifndef RASCONV_OUTFILE_H
#define RASCONV_OUTFILE_H

#include <stdint.h>

#include "tools/rasconv/base/appender.h"

struct OutFile {
  void *handle;
  bool isStdout;
  bool borrowed;  // the handle is the caller's, left open
  bool failed;
  bool createFailed;
  uint32_t error;  // the system error of the failed create or write
  uint8_t *buffer;
  Appender out;
};

bool OutFileOpen(OutFile *f, const char *path);
// Writes through a handle open already (a temporary file's: replace.h),
// which the close leaves open for its owner.
bool OutFileAdopt(OutFile *f, void *handle);
// Appends bytes; false (and f->failed) once a write failed.  A write of a
// buffer's size or more (a PNG writer's chunk) goes to the file unbuffered.
bool OutFileWrite(OutFile *f, const void *bytes, uint32_t count);
// Writes what is buffered (unless keep is false) and closes.  Returns false
// when anything failed or keep is false.
bool OutFileClose(OutFile *f, bool keep);

#endif
