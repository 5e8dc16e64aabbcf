// What the pixels of a loaded Sun raster file mean: for depths up to 8 the
// palette the indices stand for, for 24 and 32 bits the order of the colour
// bytes, and at 32 bits the place of the pad byte.  The plug-in converts no
// pixels: the host applies them here.
#ifndef RASCONV_COLOURS_H
#define RASCONV_COLOURS_H

#include <stdint.h>

#include "sunraster/format.h"
#include "tools/rasconv/host/plugin_host.h"

struct Colours {
  int32_t depth;
  int32_t count;            // palette entries (depths up to 8)
  uint8_t palette[256][3];  // red, green, blue
  bool rgbOrder;            // 24 and 32 bits: red first (type 3)
  bool greyRamp;            // index i is grey level i of the depth: a grey image
  bool grey;                // every entry is grey
  bool blackWhite;          // every entry is black or white
  bool alpha;               // 32 bits: the pad byte is alpha (decode --alpha)
  bool padLast;             // 32 bits: the pad byte last, after the colours
};

// The palette of `count` entries (PluginPalette's) and the colour order.
void ColoursTake(Colours *c, int32_t depth, bool rgbOrder, const uint8_t palette[][3], int32_t count);

// The red, green and blue of pixel x: a palette entry, black for an index
// beyond the palette, or the pixel's bytes reordered in `rgb`.
inline const uint8_t *ColourAt(const Colours *c, const uint8_t *row, int32_t x, uint8_t rgb[3]) {
  static const uint8_t black[3] = {0, 0, 0};
  if (c->depth <= 8) {
    uint32_t index = RowPixelIndex(row, c->depth, x);
    return index < static_cast<uint32_t>(c->count) ? c->palette[index] : black;
  }
  const uint8_t *p = row + (c->depth == 32 ? 4 * x + !c->padLast : 3 * x);  // 32 bits: pad byte first or last
  rgb[0] = c->rgbOrder ? p[0] : p[2];
  rgb[1] = p[1];
  rgb[2] = c->rgbOrder ? p[2] : p[0];
  return rgb;
}

// The alpha of pixel x of a 32-bit row: its pad byte.
inline uint8_t AlphaAt(const Colours *c, const uint8_t *row, int32_t x) { return row[4 * x + (c->padLast ? 3 : 0)]; }

#endif
