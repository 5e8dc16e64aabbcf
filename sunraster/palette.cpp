/*
 * Builds palettes in the caller's array, from a file's planar map or from the depth alone; both
 * ways store through SetEntry and leave entries past the returned count unwritten.
 */
#include "sunraster/palette.h"

static void SetEntry(PaletteEntries entries, uint32_t i, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t *e = entries + i * PALETTE_ENTRY_SIZE;
  e[0] = blue;
  e[1] = green;
  e[2] = red;
  e[3] = 0;
}

uint32_t PaletteFromMap(const uint8_t *map, uint32_t mapLength, PaletteEntries entries) {
  uint32_t plane = mapLength / 3;  // the planes lie this far apart, however long the map
  // A map of 1000 bytes has planes 333 apart, and the first 256 values of each are used.
  uint32_t n = plane < PALETTE_MAX_ENTRIES ? plane : PALETTE_MAX_ENTRIES;
  for (uint32_t i = 0; i < n; i++) SetEntry(entries, i, map[i], map[plane + i], map[2 * plane + i]);
  return n;
}

uint32_t PaletteMadeUp(int32_t bitsPerPixel, PaletteEntries entries) {
  switch (bitsPerPixel) {
    case 1:
      SetEntry(entries, 0, 255, 255, 255);
      SetEntry(entries, 1, 0, 0, 0);
      return 2;
    case 8:
      for (uint32_t i = 0; i < 256; i++) SetEntry(entries, i, (uint8_t)i, (uint8_t)i, (uint8_t)i);
      return 256;
    // A count of 0 makes the loader leave the bitmap's colours alone.
    default:
      return 0;
  }
}
