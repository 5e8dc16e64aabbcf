// The host's share of saving: turning an image into rows of the depth the
// file gets.  Grey images get a grey palette, colour images their exact
// colours when they fit and a fixed colour cube otherwise, and 1 bit a
// threshold at mid-grey with white at index 0 and black at index 1.
#ifndef RASCONV_CONVERT_H
#define RASCONV_CONVERT_H

#include <stdint.h>

#include "tools/rasconv/base/image.h"

struct Conversion {
  const Image *image;
  int32_t depth;
  int32_t colorCount;
  uint8_t palette[256][3];  // red, green, blue
  bool exact;               // palette holds every colour of the image (sorted)
  bool grey;                // the image holds only grey pixels
  bool indexed;             // the image's own indices and palette are kept
};

// Chooses the palette for depths up to 8; false when memory runs out.  An
// indexed image keeps its indices and palette when the depth holds them all
// (callers expand it to colour otherwise), the palette extended with black
// as far as the indices reach, so that the file names a colour for each.
bool ConversionPrepare(Conversion *c, const Image *image, int32_t depth);
// Writes row y in the file's layout into `out`, a row of zero bytes.
void ConversionRow(const Conversion *c, int32_t y, uint8_t *out);

#endif
