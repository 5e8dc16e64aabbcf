// Chunked input of pixel data: one buffer of the host's chosen size, filled
// by one read per chunk.  Bytes are taken in file order; the buffer is
// refilled the moment its last byte is taken, so the reads a host sees depend
// only on how many bytes were taken, never on how they were taken.
#ifndef SUNRAS_INPUT_H
#define SUNRAS_INPUT_H

#include <stdint.h>

struct InputBuffer {
  int32_t handle;
  uint8_t *data;  // `size` bytes, owned by the caller
  uint32_t size;  // at least 1
  uint32_t pos;   // next byte to take, below `size`
};

// Reads the next `size` bytes of the file into the buffer and restarts at its
// first byte.  Bytes a short or failed read leaves unfilled are zeroed, so
// nothing of an earlier chunk or of the heap is ever taken.
void InputFill(InputBuffer *in);

// Takes `count` bytes into `out`, refilling as the buffer empties.
void InputTake(InputBuffer *in, uint8_t *out, uint32_t count);

#endif
