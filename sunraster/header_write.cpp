#include "sunraster/header_write.h"

#include <string.h>

namespace {

void PutBig32(uint8_t *at, uint32_t value) {
  at[0] = (uint8_t)(value >> 24);
  at[1] = (uint8_t)(value >> 16);
  at[2] = (uint8_t)(value >> 8);
  at[3] = (uint8_t)value;
}

}  // namespace

uint32_t ComposeHeader(const HeaderFields &f, uint8_t *out) {
  memset(out, 0, RAS_HEADER_SIZE);
  memcpy(out, RAS_MAGIC, 4);
  PutBig32(out + 4, f.width & 0xFFFF);
  PutBig32(out + 8, f.height & 0xFFFF);
  PutBig32(out + 12, (uint32_t)f.bitsPerPixel & 0xFFFF);
  PutBig32(out + 16, f.length);
  out[23] = f.type;
  if (f.bitsPerPixel > 8) return RAS_HEADER_SIZE;  // no map, map type 0

  const uint32_t n = f.colorCount;
  // Without colours the file says it has no map: common readers refuse an
  // equal-RGB map of length 0, and a reader makes up the depth's palette
  // for either.  The palette block may then be null.
  if (n == 0) return RAS_HEADER_SIZE;
  out[27] = RMT_EQUAL_RGB;
  PutBig32(out + 28, 3 * n);
  uint8_t *red = out + RAS_HEADER_SIZE, *green = red + n, *blue = green + n;
  const uint8_t *entry = f.paletteBlock + 8;
  for (uint32_t i = 0; i < n; ++i, entry += 4) {
    red[i] = entry[2];
    green[i] = entry[1];
    blue[i] = entry[0];
  }
  return RAS_HEADER_SIZE + 3 * n;
}
