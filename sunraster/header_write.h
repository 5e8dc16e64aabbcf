// The header and colour map of a file as saving writes them.
#ifndef SUNRAS_HEADER_WRITE_H
#define SUNRAS_HEADER_WRITE_H

#include <stdint.h>

#include "sunraster/format.h"

enum {
  RAS_MAX_MAP_ENTRIES = 256,
  RAS_MAX_HEADER_AND_MAP = RAS_HEADER_SIZE + 3 * RAS_MAX_MAP_ENTRIES,
};

struct HeaderFields {
  uint32_t width;         // below 65536
  uint32_t height;        // below 65536
  int32_t bitsPerPixel;   // 1, 4, 8, 24 or 32
  uint32_t length;        // ras_length: the bytes of image data that follow
  uint8_t type;           // RT_STANDARD or RT_BYTE_ENCODED
  uint32_t colorCount;    // at most RAS_MAX_MAP_ENTRIES; not used above 8 bits
  const uint8_t *paletteBlock;  // the host's entries (blue, green, red, -) from byte 8
};

// Writes the 32-byte header and, up to 8 bits per pixel, the colour map in
// three planes (red, green, blue) to `out`, which holds
// RAS_MAX_HEADER_AND_MAP bytes.  Returns the bytes written.
uint32_t ComposeHeader(const HeaderFields &fields, uint8_t *out);

#endif
