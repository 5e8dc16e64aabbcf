// The quantizer's adaptive palette, for an image with more colours than
// the palette holds.
#ifndef RASCONV_ADAPTIVE_PALETTE_H
#define RASCONV_ADAPTIVE_PALETTE_H

#include <stdint.h>

#include "tools/rasconv/colour/quantize_types.h"

// Which palette AdaptivePalette makes: the one for plain mapping; the one
// the image will be dithered onto (for at most DIFFUSION_CHOICE_MAX_COLOURS
// entries, the better of two cuts, quantize.h); or one of those two cuts as
// that choice sees them (the cut and k-means rounds, before the k-medians
// rounds), with the dense cells weighted up or every cell weighing by its
// pixels alone.
enum PaletteKind { PALETTE_PLAIN, PALETTE_FOR_DIFFUSION, PALETTE_CUT_DENSE, PALETTE_CUT_BY_COUNT };
static const int32_t DIFFUSION_CHOICE_MAX_COLOURS = 16;

// The adaptive palette of an image with more than `colours` distinct
// colours: at most `colours` entries, sorted by 0xRRGGBB.
QuantizeStatus AdaptivePalette(const QuantizeSource *source, int32_t colours, PaletteKind kind,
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
