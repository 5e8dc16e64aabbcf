// The converter's TGA reader: colour-mapped, true-colour and grey images
// (types 1, 2 and 3) and their RLE forms (9, 10 and 11); map entries of 15,
// 16, 24 and 32 bits; true colour of 15, 16, 24 and 32 bits; grey of 8 bits
// and grey with alpha of 16; any origin corner.  Damage and size limits as
// in read_result.h.
//
// A colour-mapped image keeps its map as its palette (index = entry number,
// entries below the map's first index black) when its indices are 8 bits,
// the map ends by index 256 and holds no alpha; otherwise it is expanded to
// colour.  Indices past the map's last entry are damage (shown black when
// kept).  Alpha is taken where the descriptor declares attribute bits (32
// and 16 bits, pixels or map entries); an alpha that is zero throughout is
// taken as absent, since writers declare attribute bits they never fill.
// TGA has no signature: it is recognised by a coherent header alone, so it
// is tried after every format that has one.
#ifndef RASCONV_TGA_H
#define RASCONV_TGA_H

#include <stdint.h>

#include "tools/rasconv/readers/read_result.h"

// True when the first 18 bytes read as a TGA header of a kind this reader knows.
bool IsTga(const uint8_t *data, uint32_t size);
// Reads the image; it holds pixels when the kind is READ_OK or the result is padded.
ReadResult ReadTga(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image);

#endif
