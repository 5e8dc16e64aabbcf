/*
 * Records the depth and colour order of an image and, up to 8 bits, copies its palette and tells
 * whether that is grey, black and white or an even grey ramp.
 */
#include "tools/rasconv/host/colours.h"

#include <string.h>

void ColoursTake(Colours *c, int32_t depth, bool rgbOrder, const uint8_t palette[][3], int32_t count) {
  memset(c, 0, sizeof *c);
  c->depth = depth;
  c->rgbOrder = rgbOrder;
  if (depth > 8) return;
  c->count = count;
  memcpy(c->palette, palette, sizeof c->palette[0] * static_cast<size_t>(count));
  const int32_t levels = 1 << depth;
  c->greyRamp = count == levels;
  c->grey = c->blackWhite = true;
  for (int32_t i = 0; i < count; i++) {
    const uint8_t *e = c->palette[i];
    bool grey = e[0] == e[1] && e[1] == e[2];
    c->grey = c->grey && grey;
    c->blackWhite = c->blackWhite && grey && (e[0] == 0 || e[0] == 255);
    // At depth 4 there are 16 levels, so entry 5 must be 5 * 255 / 15 = 85.
    c->greyRamp = c->greyRamp && grey && e[0] == i * 255 / (levels - 1);
  }
}
