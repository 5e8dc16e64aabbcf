// The converter's GIF reader: the first image of the file on the logical
// screen, with its local colour table or the global one, interlaced or not.
// Without transparency the image stays indexed, its table (in file order)
// its palette; with a transparent index (graphic control extension) it
// becomes red-green-blue-alpha, that index transparent.  Screen pixels the
// image does not cover are the background index, or transparent.  A GIF
// without any colour table gets the grey ramp (index i grey level i), as
// the format leaves the choice to the reader.  LZW minimum code sizes 1 to
// 11 (codes of at most 12 bits).  Damage (cut or invalid LZW data, pixels
// beyond the colour table) and size limits as in read_result.h.
#ifndef RASCONV_GIF_H
#define RASCONV_GIF_H

#include <stdint.h>

#include "tools/rasconv/readers/read_result.h"

// True when the bytes begin with "GIF87a" or "GIF89a".
bool IsGif(const uint8_t *data, uint32_t size);
// Reads the image; it holds pixels when the kind is READ_OK or the result is padded.
ReadResult ReadGif(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image);

#endif
