// An output file written in order through a buffer: a file created (or
// replaced) by name, or standard output for "-".  A file that fails, or that
// its writer abandons, is removed again.
#ifndef RASCONV_OUTFILE_H
#define RASCONV_OUTFILE_H

#include <stdint.h>

struct OutFile {
  void *handle;
  bool isStdout;
  bool failed;
  bool createFailed;
  uint32_t error;  // the system error of the failed create or write
  uint8_t *buffer;
  uint32_t used;
  const char *path;
};

bool OutFileOpen(OutFile *f, const char *path);
// Appends bytes; false (and f->failed) once a write failed.
bool OutFileWrite(OutFile *f, const void *bytes, uint32_t count);
// Writes what is buffered and closes; keep false removes the file.  Returns
// false when anything failed.
bool OutFileClose(OutFile *f, bool keep);

#endif
