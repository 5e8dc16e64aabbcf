// The one scaling of samples deeper than 8 bits to 8 bits, rounded to
// nearest: netpbm samples of any maxval and 16-bit PNG samples give the
// same byte for the same value.
#ifndef RASCONV_SAMPLE_SCALE_H
#define RASCONV_SAMPLE_SCALE_H

#include <stdint.h>

// v of 0 .. maxval (1 .. 65535) to 0 .. 255; values above maxval count as maxval.
static inline uint8_t ScaleSample(uint32_t v, uint32_t maxval) {
  if (v > maxval) v = maxval;
  return static_cast<uint8_t>((v * 255u + maxval / 2) / maxval);
}

#endif
