// The converter's BMP reader: the BITMAPINFOHEADER and its later forms (V2
// to V5), the OS/2 headers; 1, 4 and 8 bits indexed with the colour table
// kept in file order; 16 and 32 bits with the default or the file's bit
// fields (alpha only where an alpha mask says so, and not when it is zero
// throughout); 24 bits; BI_RLE4 and
// BI_RLE8; rows bottom-up or top-down.  Damage and size limits as in
// read_result.h.  Pixels skipped by an RLE delta or end-of-line escape, or
// left by an early end-of-bitmap, are index 0, as the format intends.
// Damage besides missing data: a run or delta that passes the end of its
// row or of the image (the run cut there; a run into the row's padding, as
// writers that encode the padded row give, is cut in silence), a
// colorsUsed above the entries present, pixels beyond the colour table.
#ifndef RASCONV_BMP_H
#define RASCONV_BMP_H

#include <stdint.h>

#include "tools/rasconv/readers/read_result.h"

// True when the bytes begin like a BMP file ("BM").
bool IsBmp(const uint8_t *data, uint32_t size);
// Reads the image; it holds pixels when the kind is READ_OK or the result is padded.
ReadResult ReadBmp(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image);

#endif
