// The converter's own file access over Win32 files: whole-file reads and
// writes for the images it reads and writes itself, and the FileIoTable it
// hands to sunras.dll, so that the plug-in reaches files only the way this
// host allows.
#ifndef RASCONV_HOSTFILE_H
#define RASCONV_HOSTFILE_H

#include <stdint.h>

#include "boundary/host.h"

// What the I/O functions saw, for the messages: the last system error of a
// failed open, read, write or seek (0 when none failed).
struct IoRecord {
  uint32_t lastError;
};

// The five I/O functions with the record as every user value.  Opening with
// the create flag replaces an existing file: a converter's output must not
// keep the tail of an older, longer file.  The name "-" opens standard input
// (read whole, then served from memory) or, with the create flag, standard
// output.
void FillFileIoTable(FileIoTable *io, IoRecord *record);

// Reads a file whole for the converter itself ("-": standard input); false
// with *error set to the system error on failure.
bool ReadWholeFile(const char *path, uint8_t **data, uint32_t *size, uint32_t *error);

// A short reason for a system error ("no such file or directory", ...).
const char *SystemReason(uint32_t error);

#endif
