// The netpbm images decode writes: PBM, PGM, PPM and PAM (BLACKANDWHITE,
// GRAYSCALE or RGB), raw, maxval 255 (1 for black and white), from the rows
// of a loaded file and the colours they stand for.
#ifndef RASCONV_PNM_WRITER_H
#define RASCONV_PNM_WRITER_H

#include <stdint.h>

#include "tools/rasconv/host/colours.h"
#include "tools/rasconv/base/output.h"

// How a pixel is written.
enum PnmSamples {
  PNM_BITS,         // PBM: packed bits, 1 black (luma below 128)
  PNM_BLACK_WHITE,  // PAM BLACKANDWHITE: one sample 0 or 1
  PNM_GREY,         // one sample: the grey level, or the luma of a colour
  PNM_RGB,          // three samples
  PNM_RGB_ALPHA,    // PAM RGB_ALPHA: four samples, the pad byte of 32 bits as alpha
};

struct PnmFormat {
  PnmSamples samples;
  uint32_t width;
  uint32_t lineBytes;  // of one output row
  char header[160];
  uint32_t headerBytes;
};

// The format and header of `kind` (PBM, PGM, PPM or PAM) for the image; a
// PAM is GRAYSCALE when every colour is grey, BLACKANDWHITE for a 1-bit
// black and white palette, RGB_ALPHA when the colours carry alpha, RGB
// otherwise.
void PnmFormatFor(PnmFormat *f, OutputKind kind, const Colours *c, uint32_t width, uint32_t height);
// One file row as f->lineBytes bytes of the output.
void PnmLine(const PnmFormat *f, const Colours *c, const uint8_t *row, uint8_t *out);

#endif
