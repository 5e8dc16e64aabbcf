// The converter's PNG reader, over zlib.  It verifies what a PNG carries to
// detect damage: every chunk's CRC, the zlib stream's check value, and that
// the stream holds every filtered row of the image (all seven passes of an
// interlaced one).  Works on bytes in memory and needs no operating system,
// so that it is fuzzed natively.
//
// What it gives:
// - grey (1, 2, 4, 8, 16 bits): one channel, low depths scaled to 0..255;
// - indexed: one channel of the file's indices, also those past the PLTE
//   entries, with the PLTE in Image.palette;
// - grey with alpha: two channels (grey, alpha);
// - colour: three channels; colour with alpha: four;
// - 16-bit samples rounded to nearest 8-bit (ScaleSample, as netpbm);
// - sourceDepth 1 or 4 for low-depth grey and indexed files (2 bits count
//   as 4), 8 for other grey and indexed ones, 24 colour, 32 with alpha;
// - tRNS in PngTransparency, for the caller to turn into alpha.
//
// Sizes.  The pixel limit and the ratio rule of ReadCheckSize apply before
// any pixel buffer is allocated.  The ratio is deflate's own bound: deflate
// gives at most READ_RATIO_DEFLATE bytes per compressed byte (one 258-byte
// match per two 1-bit codes), so a file declaring more rows than its IDAT
// bytes could expand to is refused without refusing any sound file.
//
// Damage.  A CRC mismatch, a zlib check value that does not match, an
// invalid header or chunk layout is refused with no pixels, whatever the
// options.  Image data that ends early or breaks off in invalid
// deflate data or a bad filter type counts its missing rows (rows of the
// passes for an interlaced file) and follows ReadDamage.  A file that ends
// after complete image data but before IEND is truncated too, with no row
// missing.  IDAT bytes after the end of the zlib stream are ignored;
// inflated data beyond the image's last row is corruption.
#ifndef RASCONV_PNG_READER_H
#define RASCONV_PNG_READER_H

#include <stdint.h>

#include "tools/rasconv/base/image.h"
#include "tools/rasconv/readers/read_result.h"

static const uint32_t READ_RATIO_DEFLATE = 1032;

// PNG transparency without an alpha channel (the tRNS chunk).  Meant to
// become members of Image once the converter turns it into alpha.
struct PngTransparency {
  // Indexed: alpha of palette entries 0 .. paletteAlphaCount - 1; later
  // entries are opaque.  0 when the file has no tRNS.
  int32_t paletteAlphaCount;
  uint8_t paletteAlpha[256];
  // Grey or colour: pixels of this value are transparent.  Grey in key[0].
  // Scaled to 8 bits as the pixels are; from a 16-bit file the 8-bit key
  // also matches the neighbours that round to the same byte.
  bool hasKey;
  uint8_t key[3];
};

// True when the bytes begin with the PNG signature.
bool IsPng(const uint8_t *data, uint32_t size);
// True when they begin with a PNG signature damaged by a conversion of line
// ends (CR LF to LF or back, a transfer in text mode) or of the top bit.
bool IsDamagedPng(const uint8_t *data, uint32_t size);

// Reads one PNG; the image holds pixels when the kind is READ_OK or the
// result is padded.
ReadResult ReadPng(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image,
                   PngTransparency *transparency);

#endif
