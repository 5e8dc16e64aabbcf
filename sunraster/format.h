// The Sun raster file layout: header fields, type numbers, row lengths and
// the pixels of a row.  One definition for the loader, rasconv's defect
// analyser, the support kit and the fuzz targets.
#ifndef SUNRAS_FORMAT_H
#define SUNRAS_FORMAT_H

#include <stdint.h>

#include "sunraster/checked.h"

enum {
  RAS_HEADER_SIZE = 32,
  RAS_PROBE_SIZE = 30,  // the probe never reads the last two header bytes
  RAS_ESCAPE = 0x80,
};

// ras_type values
enum {
  RT_OLD = 0,
  RT_STANDARD = 1,
  RT_BYTE_ENCODED = 2,
  RT_FORMAT_RGB = 3,
  RT_FORMAT_TIFF = 4,
  RT_FORMAT_IFF = 5,
  RT_EXPERIMENTAL = 0xFFFF,
};

// ras_maptype values
enum { RMT_NONE = 0, RMT_EQUAL_RGB = 1, RMT_RAW = 2 };

static const uint8_t RAS_MAGIC[4] = {0x59, 0xA6, 0x6A, 0x95};

// The low 16 bits of the big-endian 32-bit header field at byte offset `field`
// (the reader ignores the high halves).
static inline uint32_t HeaderLow16(const uint8_t *header, int field) {
  return (uint32_t)header[field + 2] << 8 | header[field + 3];
}

// Unpadded row length in bytes for a depth and width; false for a depth that
// has no row length (anything but 1, 4, 8, 24, 32), a negative width, or a
// length that does not fit.
static inline bool UnpaddedRowLength(int32_t bitsPerPixel, int32_t width, uint32_t *out) {
  if (width < 0) return false;
  uint32_t w = (uint32_t)width;
  switch (bitsPerPixel) {
    case 1: *out = (uint32_t)(((uint64_t)w + 7) / 8); return true;
    case 4: *out = (uint32_t)(((uint64_t)w + 1) / 2); return true;
    case 8: *out = w; return true;
    case 24: return SizeMul(w, 3, out);
    case 32: return SizeMul(w, 4, out);
    default: return false;
  }
}

// Rows of the file are padded to whole 16-bit words.
static inline bool PadToEven(uint32_t length, uint32_t *out) {
  if (length >= SIZE_LIMIT) return false;
  *out = (length + 1) & ~1u;
  return true;
}

// Rows are padded to whole 16-bit words, but unpadded rows are met too: rows
// other than byte-encoded ones count as unpadded when the image data is
// exactly `height` rows of the unpadded length, and as padded for any other
// amount, smaller or larger.  Byte-encoded rows are always padded.
static inline bool RowsUnpadded(uint64_t dataBytes, uint32_t height, uint32_t unpaddedLength) {
  return (uint64_t)height * unpaddedLength == dataBytes;
}

// The colour index of pixel x of a row at 1, 4 or 8 bits per pixel: the
// pixels fill each byte from its high bits down.
static inline uint32_t RowPixelIndex(const uint8_t *row, int32_t depth, int32_t x) {
  return depth == 8   ? row[x]
         : depth == 4 ? (uint32_t)(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u
                      : (uint32_t)(row[x >> 3] >> (7 - (x & 7))) & 1u;
}

#endif
