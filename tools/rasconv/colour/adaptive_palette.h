// The quantizer's adaptive palette, for an image with more colours than
// the palette holds.
#ifndef RASCONV_ADAPTIVE_PALETTE_H
#define RASCONV_ADAPTIVE_PALETTE_H

#include <stdint.h>

#include "tools/rasconv/colour/quantize_types.h"

// The adaptive palette of an image with more than `colours` distinct
// colours: at most `colours` entries, sorted by 0xRRGGBB.  `forDiffusion`:
// the image will be dithered onto it, and for at most
// DIFFUSION_CHOICE_MAX_COLOURS the palette is the better of two weightings
// of the cut (quantize.h).
static const int32_t DIFFUSION_CHOICE_MAX_COLOURS = 16;
QuantizeStatus AdaptivePalette(const QuantizeSource *source, int32_t colours, bool forDiffusion,
                               const QuantizeAllocator *allocator, QuantizePalette *palette);

// Sorts the entries by 0xRRGGBB and drops repeated ones.
void PaletteSortUnique(QuantizePalette *palette);

// Per entry and channel, how many of the colours it stands for have each
// value: what its median is taken from.
typedef uint32_t ChannelCounts[256][3][256];
// Moves each of the `count` entries to the per-channel median of the
// `pixels[j]` colours counted for it (an entry of none stays).
void MoveToMedians(const ChannelCounts &counts, const uint32_t *pixels, int32_t count, uint8_t (*palette)[3]);

#endif
