// A PNG as the converter's image: the PNG reader's result made into what
// encode takes.  Grey with alpha becomes colour with alpha (a Sun raster
// file holds alpha only in the pad byte of 32-bit pixels), and transparency
// from tRNS becomes that alpha: an indexed file with transparent entries is
// expanded to colour with alpha, a grey or colour key makes the pixels of
// that value transparent.  Pixels beyond the PLTE's entries are damage
// (read_result.h).
#ifndef RASCONV_PNG_IMAGE_H
#define RASCONV_PNG_IMAGE_H

#include <stdint.h>

#include "tools/rasconv/base/image.h"
#include "tools/rasconv/readers/read_result.h"

// Reads a PNG; the image holds pixels when the kind is READ_OK or the
// result is padded.
ReadResult ReadPngImage(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image);

#endif
