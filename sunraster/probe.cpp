/*
 * Turns the start of a file into the summary that loading later relies on. The summary is written
 * only after the read and the magic check have passed, so a failed probe leaves it as it was.
 */
#include "sunraster/probe.h"

#include <string.h>

#include "boundary/fileio.h"
#include "sunraster/format.h"

// Width 10 at 24 bits gives (240 + 31) >> 3 = 33, cut to 32: the 30 pixel bytes rounded up to a
// multiple of 4.
int32_t ProbeImageSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
  // Both factors are below 65536, so the row part fits 32 bits.
  uint32_t rowBytes = ((width * bitsPerPixel + 31) >> 3) & ~3u;
  uint32_t size;
  return SizeMul(rowBytes, height, &size) ? (int32_t)size : (int32_t)SIZE_LIMIT;
}

static const char *CompressionName(uint32_t type) {
  switch (type) {
    case RT_BYTE_ENCODED: return "Run Length";
    case RT_FORMAT_TIFF: return "Embedded TIFF";
    case RT_FORMAT_IFF: return "Embedded IFF";
    default: return "None";
  }
}

int32_t ProbeRaster(const InfoRequest *request) {
  FileSummary *summary = request->fileSummary;
  if (!summary) return RESULT_NULL_RECORD;

  uint8_t header[RAS_PROBE_SIZE];
  FileSeek(request->fileHandle, 0, SEEK_FROM_START);
  if (FileRead(request->fileHandle, header, RAS_PROBE_SIZE) != RAS_PROBE_SIZE)
    return RESULT_READ_FAILED;
  if (memcmp(header, RAS_MAGIC, 4) != 0) return RESULT_BAD_FORMAT;

  uint32_t width = HeaderLow16(header, 4);
  uint32_t height = HeaderLow16(header, 8);
  uint32_t depth = HeaderLow16(header, 12);
  uint32_t type = HeaderLow16(header, 20);

  summary->width = (int32_t)width;
  summary->height = (int32_t)height;
  // Stored unchecked: a depth without a row length passes here and is refused by the loader.
  summary->bitsPerPixel = (int32_t)depth;
  // Embedded TIFF and IFF types also get the plain format; only the compression name tells them
  // apart.
  summary->format = type == RT_BYTE_ENCODED ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER;
  summary->imageSize = ProbeImageSize(width, height, depth);
  const char *name = CompressionName(type);
  memcpy(summary->compressionName, name, strlen(name) + 1);  // bytes after the NUL stay
  summary->highBitDepth = depth > 8 ? 1 : 0;
  return RESULT_SUCCESS;
}
