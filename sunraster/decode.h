// Expansion of byte-encoded (run-length) pixel data, with the tokens of
// sunraster/run_token.h.  Runs take no notice of rows.
#ifndef SUNRAS_DECODE_H
#define SUNRAS_DECODE_H

#include <stdint.h>

#include "sunraster/input.h"

// Takes exactly `remaining` encoded bytes from `in` (which holds the first
// chunk) and expands them into out[0, capacity).  Output that would pass the
// end is dropped, an escape cut off by the end of the data yields nothing,
// and every byte the data does not reach is zeroed.  Returns the number of
// decoded bytes stored.
uint32_t DecodeRuns(InputBuffer *in, uint32_t remaining, uint8_t *out, uint32_t capacity);

#endif
