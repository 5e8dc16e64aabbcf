// The converter's file I/O table over Win32 files: the table it hands to
// sunras.dll, so that the plug-in reaches files only the way this host
// allows, and through which the converter reads whole files itself.
#ifndef RASCONV_HOST_IO_H
#define RASCONV_HOST_IO_H

#include <stdint.h>

#include "boundary/host.h"
#include "tools/rasconv/host/memory_file.h"

// The system error of opening a directory as a file: Windows' own
// ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW's headers lack.
const uint32_t ERROR_IS_DIRECTORY = 336;

// What the I/O functions saw, for the messages: the last system error of a
// failed open, read, write or seek (0 when none failed).
struct IoRecord {
  uint32_t lastError;
};

// The five I/O functions, each with the HostFiles as its user value: it
// must stay where it is while the table is in use.
struct HostFiles {
  FileIoTable table;
  IoRecord record;
  // The last input opened that cannot seek (a pipe, a FIFO, a character
  // device), read whole at its first open: it cannot be read twice.
  char *streamName;
  MemoryFile stream;
  // An input whose bytes the caller holds already (HostFilesServe): opens
  // of that name read them, and the disk is not asked again.
  const char *servedName;
  MemoryFile served;
  // An output file open already (HostFilesServeOutput): a create of that
  // name writes through it, and the close leaves it open for its owner.
  const char *outputName;
  void *output;
};

// Names are UTF-8 (wide_path.h); one that is not valid fails to open with
// ERROR_NO_UNICODE_TRANSLATION, a directory with ERROR_IS_DIRECTORY.
// Opening with the create flag replaces an existing file: a converter's
// output must not keep the tail of an older, longer file; it lets the file
// be deleted while open, as the clean-up of an interrupted run does
// (interrupt.h).  The name "-" opens standard input (standard_input.h) or,
// with the create flag, standard output.
void HostFilesInit(HostFiles *files);
// Frees the copy of a stream input.
void HostFilesEnd(HostFiles *files);

// Serves the reads of `name` from `data`, which the caller owns and keeps
// until HostFilesServeEnd: the way a host that has a file in memory already
// (read for its own look, or received from elsewhere) hands it to the
// plug-in, whose probe and load then open it through the table as ever.
// One name at a time; opens with the create flag still reach the disk.
void HostFilesServe(HostFiles *files, const char *name, const uint8_t *data, uint32_t size);
void HostFilesServeEnd(HostFiles *files);

// Hands the plug-in's create of `name` the open `handle` of that file (a
// temporary file's, made empty for writing: replace.h), so that its save
// is written through the handle that made the file; the caller still owns
// the handle and ends this with HostFilesServeOutputEnd.
void HostFilesServeOutput(HostFiles *files, const char *name, void *handle);
void HostFilesServeOutputEnd(HostFiles *files);

#endif
