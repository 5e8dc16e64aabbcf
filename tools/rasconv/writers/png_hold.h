// A PNG held back until its last row: an indexed file whose colour map is
// shorter than its depth allows may hold indices beyond the map, and the
// PNG's palette (which comes before the pixels) must cover the highest one,
// known only once every row is in.  The PNG writer begins with a palette of
// the full depth and writes into the hold; at the end the palette is cut to
// the entries in use and the file passes on.  Costs memory for the
// compressed image, in place of a second load of the file.
#ifndef RASCONV_PNG_HOLD_H
#define RASCONV_PNG_HOLD_H

#include <stdint.h>

#include "tools/rasconv/writers/png_writer.h"

struct PngHold {
  uint8_t *bytes;
  uint32_t size;
  uint32_t capacity;
};

// A PngSink: appends to the hold (a PngHold *context); false without memory.
bool PngHoldWrite(void *context, const void *bytes, uint32_t count);
// Passes the held PNG to `sink` with its PLTE chunk cut to `entries`
// entries; false when the sink fails or the PNG has no such palette.
bool PngHoldRelease(const PngHold *h, int32_t entries, PngSink sink, void *context);
void PngHoldFree(PngHold *h);

#endif
