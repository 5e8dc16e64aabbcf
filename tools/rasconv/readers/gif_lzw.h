// GIF's variable-width LZW decoder over the data sub-blocks of one image,
// driven by the output position: it stops when `total` indices are out,
// whatever follows.
#ifndef RASCONV_GIF_LZW_H
#define RASCONV_GIF_LZW_H

#include <stdint.h>

enum LzwEnd {
  LZW_FULL,       // all `total` indices decoded
  LZW_DATA_ENDS,  // end code, block terminator or end of file first
  LZW_BAD_CODE,   // a code beyond the table
};

struct LzwOutcome {
  LzwEnd end;
  uint32_t decoded;  // indices written
  uint32_t badCode;  // LZW_BAD_CODE: the code
  uint32_t wide;     // indices above 255 (minimum code size 9 to 11), written as 0
};

// Decodes the sub-blocks that start at data[at] with the given minimum code
// size (1 to 11) into out[0 .. total).
LzwOutcome DecodeLzw(const uint8_t *data, uint32_t size, uint32_t at, uint32_t minCodeSize, uint8_t *out,
                     uint32_t total);

#endif
