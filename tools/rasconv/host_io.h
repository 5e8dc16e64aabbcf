// The converter's file I/O table over Win32 files: the table it hands to
// sunras.dll, so that the plug-in reaches files only the way this host
// allows, and through which the converter reads whole files itself.
#ifndef RASCONV_HOST_IO_H
#define RASCONV_HOST_IO_H

#include <stdint.h>

#include "boundary/host.h"

// What the I/O functions saw, for the messages: the last system error of a
// failed open, read, write or seek (0 when none failed).
struct IoRecord {
  uint32_t lastError;
};

// The five I/O functions, each with the record as its user value: the
// record must stay where it is while the table is in use.
struct HostFiles {
  FileIoTable table;
  IoRecord record;
};

// Opening with the create flag replaces an existing file: a converter's
// output must not keep the tail of an older, longer file.  The name "-"
// opens standard input (standard_input.h) or, with the create flag,
// standard output.
void HostFilesInit(HostFiles *files);

#endif
