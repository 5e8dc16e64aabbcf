// Palettes handed to the host: entries of four bytes, blue, green, red and a
// reserved byte that is always 0.
#ifndef SUNRAS_PALETTE_H
#define SUNRAS_PALETTE_H

#include <stdint.h>

static const uint32_t PALETTE_MAX_ENTRIES = 256;
static const uint32_t PALETTE_ENTRY_SIZE = 4;

typedef uint8_t PaletteEntries[PALETTE_MAX_ENTRIES * PALETTE_ENTRY_SIZE];

// Entries from a planar map of `mapLength` bytes (all red, then all green,
// then all blue, length / 3 each); at most the first 256 entries are taken.
// Returns the entry count.
uint32_t PaletteFromMap(const uint8_t *map, uint32_t mapLength, PaletteEntries entries);

// The palette of a file without a usable map: white and black for 1 bit, the
// 256-step grey ramp for 8 bits, none (0 entries) for other depths.
uint32_t PaletteMadeUp(int32_t bitsPerPixel, PaletteEntries entries);

#endif
