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

// The largest input whose bytes, once read whole, serve the plug-in's probe
// and load too (HostFilesServe), so that the input is read from disk once.
// A larger one is let go before the load, which then streams the file in
// pieces of the load's read buffer: the converter never holds such a file
// and its image at once.
const uint32_t SERVED_INPUT_LIMIT = 64u << 20;

// Hands the bytes read whole from `path` to the table's opens of that name
// and returns them, the caller's still; or, above the limit (and for
// standard input, served already), frees them and returns null.
uint8_t *ServeInput(HostFiles *files, const char *path, uint8_t *data, uint32_t size);
// Ends what ServeInput began (null: nothing) and frees the bytes.
void ServeInputEnd(HostFiles *files, uint8_t *data);

#endif
