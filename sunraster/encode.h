// Run-length encoding of the byte-encoded type: the whole image as one byte
// stream, with the escape byte 0x80.
#ifndef SUNRAS_ENCODE_H
#define SUNRAS_ENCODE_H

#include <stdint.h>

// Encodes the n bytes at `input` into `output`, which must hold 2 × n bytes,
// and returns the number of bytes written (at most 3n/2 rounded up).  Reads
// exactly the n input bytes and writes only the bytes it returns.  Tokens:
// a byte other than 0x80 stands for itself, 80 00 for one 0x80, 80 m v for
// m + 1 bytes v.  Runs of two stay literal except at the very end of the
// input or for 0x80; longer runs take 80 m v, split every 256 bytes.
int32_t EncodeRuns(const uint8_t *input, uint32_t n, uint8_t *output);

#endif
