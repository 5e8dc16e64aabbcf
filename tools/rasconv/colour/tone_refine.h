// The quantizer's tone refinement: a sweep over dithered indices that
// trades a little error up close for the image's tone seen from a
// distance, where a palette of few entries loses most.
//
// Seen from a distance, the eye averages neighbouring pixels: the error
// that counts there is the error e (entry - pixel, per channel) filtered
// by a small Gaussian.  The sweep lowers, pixel by pixel,
//   E = sum over samples of e * (H e) + closeness * H0 * e^2,
// where H e is the error filtered by the autocorrelation of that Gaussian
// (a Gaussian of sigma sqrt 2: 5 x 5 integer taps, the products of
// 24 50 64 50 24 per axis, H0 = 64 * 64 at the centre): its first part is
// the squared error seen from a distance, its second the squared error up
// close, weighed by `closeness`.  Changing one pixel's entry by d changes E by
//   2 d . C + H0 |d|^2 + closeness * H0 * (|new - pixel|^2 - |old - pixel|^2),
// where C = H e at that pixel, and the entry that lowers it most is the
// one nearest to
//   (closeness * pixel + old - C / H0) / (closeness + 1),
// so each pixel costs one nearest-entry search: it takes that entry
// (the target rounded, each channel within 0..255) when the change is
// below zero, and C is updated around it.  C is kept for the 5 rows
// around the current one only, so the work memory is RefineWorkBytes,
// whatever the image's height.  Rows alternate direction, as the
// diffusion's do.  Integer arithmetic throughout.
#ifndef RASCONV_TONE_REFINE_H
#define RASCONV_TONE_REFINE_H

#include <stdint.h>

#include "tools/rasconv/colour/nearest.h"
#include "tools/rasconv/colour/quantize_types.h"

// Bytes of work memory for an image `width` pixels wide; false when that
// does not fit 32 bits.
bool RefineWorkBytes(int32_t width, uint32_t *bytes);

// One sweep over the indices (entries of the table's palette), with
// `closeness` (1..16) as above; `work` holds RefineWorkBytes(width).  The
// number of pixels whose entry changed.
uint32_t RefineTone(const QuantizeSource *source, NearestTable *table, int32_t closeness, int32_t *work,
                    uint8_t *indices);

#endif
