// The folder colour/: colour reduction, the quantizer with its adaptive
// palette and nearest-colour search, and the host's conversion of an image
// to the rows of a depth.  Uses base/ and the codec's checked sizes.
//
// Colour reduction for the indexed depths: an adaptive palette of at most N
// colours for a true-colour image, and the palette index of every pixel,
// with Floyd-Steinberg error diffusion or plain nearest-colour mapping.
//
// An image with at most N distinct colours gets exactly its colours and
// every pixel keeps its colour.  Otherwise the palette comes from a variance
// median cut of a 6-bit-per-channel histogram, refined by a few k-means
// rounds.  Either way the palette is sorted by 0xRRGGBB, so that it does not
// depend on where in the image a colour first appears.
//
// Portable (no operating system), single-threaded and deterministic: the
// same pixels, count and mode give the same palette and indices every time.
// Work memory does not grow with the image's height: while the palette is
// built, 8.25 MiB for the histogram and its cell lists and up to 8.3 MiB for
// the nearest-colour table (0.7 MiB at 16 colours), 16.6 MiB in all at 256;
// while pixels are mapped, the table and 24 bytes per column of diffused
// error.  All of it comes from the allocator and is returned before Quantize
// returns.
#ifndef RASCONV_QUANTIZE_H
#define RASCONV_QUANTIZE_H

#include <stdint.h>

#include "tools/rasconv/colour/quantize_types.h"

// Reduces the image to at most `colours` (2..256) colours and writes one
// index per pixel to `indices` (width * height bytes, rows top first).
// With `dither`, error diffusion (Floyd-Steinberg, serpentine) spreads each
// pixel's error to its neighbours; the exact case never dithers.  On any
// status but QUANTIZE_OK the palette is empty and the indices undefined.
QuantizeStatus Quantize(const QuantizeSource *source, int32_t colours, bool dither,
                        const QuantizeAllocator *allocator, uint8_t *indices, QuantizePalette *palette);

#endif
