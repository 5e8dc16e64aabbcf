// A whole file read into memory through the host's I/O table, for the
// images and the analysis the converter reads itself.
#ifndef RASCONV_WHOLE_FILE_H
#define RASCONV_WHOLE_FILE_H

#include <stdint.h>

#include "tools/rasconv/host/host_io.h"

// The bytes of `path` ("-": standard input) in *data, from malloc, which the
// caller frees; false with *error set to the system error on failure.
bool ReadWholeFile(HostFiles *files, const char *path, uint8_t **data, uint32_t *size, uint32_t *error);
// The same for the first `limit` bytes (all of a shorter file).
bool ReadFileStart(HostFiles *files, const char *path, uint32_t limit, uint8_t **data, uint32_t *size,
                   uint32_t *error);

#endif
