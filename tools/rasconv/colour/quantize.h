// The folder colour/: colour reduction, the quantizer with its adaptive
// palette and nearest-colour search, and the host's conversion of an image
// to the rows of a depth.  Uses base/ and the codec's checked sizes.
//
// Colour reduction for the indexed depths: an adaptive palette of at most N
// colours for a true-colour image, and the palette index of every pixel,
// with limited error diffusion or plain nearest-colour mapping.
//
// An image with at most N distinct colours gets exactly its colours and
// every pixel keeps its colour.  Otherwise the palette comes from a variance
// median cut of a 6-bit-per-channel histogram, refined by a few k-means
// rounds over the histogram's cells and then two k-medians rounds over the
// pixels (each entry moves to the per-channel median of the pixels nearest
// to it, which lowers the mean absolute error the k-means rounds leave).
// Either way the palette is sorted by 0xRRGGBB, so that it does not depend
// on where in the image a colour first appears.
//
// The diffusion is Floyd-Steinberg's, serpentine, with two limits: a pixel
// takes 15/16 of the error carried to it, and passes on its own error only
// in proportion to how flat the picture is around it (QuantizeDiffusedShare
// of its Activity: the second differences of its channels).  Flat areas and
// ramps, where plain mapping bands, are dithered in full; busy areas, whose
// own detail hides the bands and where dithering only adds noise, little or
// not at all.
//
// Portable (no operating system), single-threaded and deterministic: the
// same pixels, count and mode give the same palette and indices every time.
// Work memory does not grow with the image's height: while the palette is
// built, 8.25 MiB for the histogram and its cell lists (the k-medians
// rounds reuse its counts) and up to 8.3 MiB for the nearest-colour table
// (0.7 MiB at 16 colours), 16.6 MiB in all at 256; while pixels are mapped,
// the table and 24 bytes per column of diffused error.  All of it comes
// from the allocator and is returned before Quantize returns.
#ifndef RASCONV_QUANTIZE_H
#define RASCONV_QUANTIZE_H

#include <stdint.h>

#include "tools/rasconv/colour/quantize_types.h"

// The diffusion's weights in sixteenths: the next pixel of the row, and the
// three below it (behind, straight below and ahead, in the row's direction).
static const int32_t DIFFUSE_AHEAD = 7, DIFFUSE_BELOW_BEHIND = 3, DIFFUSE_BELOW = 5, DIFFUSE_BELOW_AHEAD = 1;
// Sixteenths of the carried error a pixel takes.
static const int32_t DIFFUSE_CARRIED = 15;
// The activity at which a pixel passes on none of its error.
static const int32_t DIFFUSE_ACTIVITY_LIMIT = 40;

// Sixteenths of its own error that a pixel of this activity passes on:
// 16 on a flat area or a ramp, falling evenly to 0 at DIFFUSE_ACTIVITY_LIMIT.
int32_t QuantizeDiffusedShare(int32_t activity);

// Reduces the image to at most `colours` (2..256) colours and writes one
// index per pixel to `indices` (width * height bytes, rows top first).
// With `dither`, the limited error diffusion above; the exact case never
// dithers.  On any status but QUANTIZE_OK the palette is empty and the
// indices undefined.
QuantizeStatus Quantize(const QuantizeSource *source, int32_t colours, bool dither,
                        const QuantizeAllocator *allocator, uint8_t *indices, QuantizePalette *palette);

// Maps the image onto a given palette (1..256 entries, any order), with the
// same diffusion as Quantize when `dither`, else to the nearest entry (ties
// to the lowest index).  The image's colours play no part in the palette.
QuantizeStatus QuantizeMap(const QuantizeSource *source, const QuantizePalette *palette, bool dither,
                           const QuantizeAllocator *allocator, uint8_t *indices);

#endif
