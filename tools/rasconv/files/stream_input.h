// Inputs that cannot seek: a pipe, a FIFO, a character device.  The plug-in
// seeks, so such an input is read whole into memory first, as standard input
// is, with the same limit: less than 1 GB (2^30 bytes).
#ifndef RASCONV_STREAM_INPUT_H
#define RASCONV_STREAM_INPUT_H

#include <stdint.h>

// Whether the open file `handle` (a HANDLE) is a pipe or a character device.
bool HandleIsStream(void *handle);

// Reads `handle` to its end into *data (from malloc, freed by the caller;
// never null on success, also for no bytes).  False with *error set to the
// system error; ERROR_FILE_TOO_LARGE when the bytes reach 1 GB,
// ERROR_NOT_ENOUGH_MEMORY when memory runs out first.  A broken pipe is the end of the input.
bool ReadStreamWhole(void *handle, uint8_t **data, uint32_t *size, uint32_t *error);

#endif
