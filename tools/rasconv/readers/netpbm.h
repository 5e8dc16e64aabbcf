// The converter's reader of the netpbm formats: PBM, PGM and PPM, plain and
// raw, and PAM with the tuple types BLACKANDWHITE, GRAYSCALE and RGB, each
// with or without _ALPHA.  Samples of any maxval up to 65535 are scaled to
// 8 bits.  Works on bytes in memory and needs no operating system, so that it
// is fuzzed natively like the codec.
#ifndef RASCONV_NETPBM_H
#define RASCONV_NETPBM_H

#include <stdint.h>

#include "tools/rasconv/base/image.h"
#include "tools/rasconv/readers/read_result.h"

// True when the bytes begin like a netpbm file ("P1" to "P7").
bool IsNetpbm(const uint8_t *data, uint32_t size);
// Reads one image; it holds pixels when the kind is READ_OK or the result
// is padded.  Damage and size limits as in read_result.h (a raster holds at
// most 8 pixels a byte); a plain raster that ends early (truncated) or
// holds a token that is not a sample (corrupt) counts its rows from there as
// missing.
ReadResult ReadNetpbm(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image);

#endif
