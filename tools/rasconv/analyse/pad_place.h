// Where the pad byte of a 32-bit pixel stands.  Most writers put it first
// (pad, blue, green, red; pad, red, green, blue in the RGB type), and so
// does every common reader; some put it last (blue, green, red, pad).  The
// plug-in passes pixel bytes as stored, so the host decides, from the data:
// pad first unless, over the whole image, the byte in the pad-first place
// varies while the byte in the pad-last place is the same everywhere.  A
// pad byte varies only as alpha does; the colour in the last place is the
// same everywhere only in an image without that colour.  Both constant, or
// neither: pad first, as the file was always read.  Pad first with a
// varying pad (alpha) and a last colour constant throughout looks pad last
// to the rule: the one case it cannot tell apart (--pad first reads it as
// meant).
// Portable: the C library alone.
#ifndef RASCONV_PAD_PLACE_H
#define RASCONV_PAD_PLACE_H

#include <stddef.h>
#include <stdint.h>

// How a command takes the place: by the data, or as --pad says.
enum PadChoice { PAD_BY_DATA, PAD_SAID_FIRST, PAD_SAID_LAST };

// The pixel bytes seen so far, as they arrive (rows, runs, any pieces).
struct PadScan {
  uint64_t bytes;         // seen: the next one's place in its pixel is bytes % 4
  uint8_t first, last;    // the first pixel's bytes in the two places
  bool firstVaries, lastVaries;
};

void PadScanStart(PadScan *s);
// The next `n` bytes of pixel data, rows one after the other (32-bit rows
// have no pad of their own).
void PadScanBytes(PadScan *s, const uint8_t *p, uint64_t n);
// The next `n` bytes, all `value` (a run).
void PadScanRun(PadScan *s, uint8_t value, uint64_t n);
// Whether the pixels seen put the pad byte last: the rule above.
bool PadScanLast(const PadScan *s);
// Whether more bytes can change the answer: not once the last place has
// varied.
bool PadScanSettled(const PadScan *s);

// The place a command reads: the data's, or the one --pad says.
bool PadLastChosen(PadChoice choice, bool lastByData);

// The note that names how a 32-bit file is read ("pad byte last: read as
// blue, green, red, pad"), with ", as --pad asks" after the place when the
// choice was said.
void PadNote(char *text, size_t size, bool padLast, bool rgbOrder, bool said);

#endif
