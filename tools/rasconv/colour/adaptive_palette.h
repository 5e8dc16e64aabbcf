// The quantizer's adaptive palette, for an image with more colours than
// the palette holds.
#ifndef RASCONV_ADAPTIVE_PALETTE_H
#define RASCONV_ADAPTIVE_PALETTE_H

#include <stdint.h>

#include "tools/rasconv/colour/quantize_types.h"

// The adaptive palette of an image with more than `colours` distinct
// colours: at most `colours` entries, sorted by 0xRRGGBB.
QuantizeStatus AdaptivePalette(const QuantizeSource *source, int32_t colours, const QuantizeAllocator *allocator,
                               QuantizePalette *palette);

// Sorts the entries by 0xRRGGBB and drops repeated ones.
void PaletteSortUnique(QuantizePalette *palette);

#endif
