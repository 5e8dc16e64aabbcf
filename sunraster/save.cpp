// fltSave after settings adoption: the host converts its bitmap, we pull the
// converted rows top row first and write either the standard type (streamed
// through one 32 KB buffer) or the byte-encoded type (gathered, encoded in
// memory, then written as header and map followed by the encoded stream).
//
// Every way out after a successful convertBegin goes through Finish, which
// frees our buffers, closes the file and hands the conversion back through
// convertEnd as its very last call.
#include "sunraster/save.h"

#include <string.h>

#include "boundary/fileio.h"
#include "boundary/hostkernel.h"
#include "sunraster/checked.h"
#include "sunraster/encode.h"
#include "sunraster/format.h"
#include "sunraster/header_write.h"

namespace {

const uint32_t OUTPUT_BLOCK = 32768;
const uint32_t MAX_DIMENSION = 65535;  // width and height have 16 bits in the header
const int32_t ROW_ORDER_BOTTOM_UP = 4;  // the bitmap's row 0 is the bottom row
const int32_t FILE_FAILED = -1;

// One save: what convertBegin handed over, and what we hold.
struct SaveJob {
  SaveRequest *request;
  HostBitmap *source;
  int32_t bitsPerPixel;
  uint8_t type;

  // The conversion's out-values; convertEnd gets them back by address.
  HostBitmap *converted;
  int32_t flags;
  uint8_t *hostRow;
  uint8_t *palette;

  // Layout of the file, from the converted bitmap.
  uint32_t width, height, stride, colorCount;
  int32_t firstRow, endRow, step;

  // Ours, released by Finish.
  bool fileOpen;
  int32_t file;
  uint8_t *output;    // header and map; the rows too on the standard path
  uint8_t *encoded;   // byte-encoded path: 2 × stride × height
  uint8_t *gathered;  // byte-encoded path: stride × height
  uint8_t *ownRow;    // byte-encoded path: stride
};

bool SavableDepth(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 24: case 32: return true;
    default: return false;
  }
}

void Release(uint8_t *block) {
  if (block) KernelFree(block);
}

uint8_t *Allocate(uint32_t size) { return (uint8_t *)KernelAlloc(size); }

int32_t Finish(SaveJob *job, int32_t result) {
  if (job->ownRow) {
    Release(job->encoded);
    Release(job->gathered);
    Release(job->ownRow);
  } else {  // the allocations stopped part way: the latest goes first
    Release(job->gathered);
    Release(job->encoded);
  }
  Release(job->output);
  if (job->fileOpen) FileClose(job->file);
  SaveRequest *r = job->request;
  r->convertEnd(job->source, &job->converted, &job->flags, &job->hostRow, &job->palette);
  return result;
}

// What convertBegin left must describe a file we can write and the rows we
// will ask for: the header holds 16-bit dimensions, the rows are counted in
// the source bitmap and the header's height comes from the converted one.
int32_t CheckConversion(SaveJob *job) {
  const HostBitmap *c = job->converted;
  if (!c) return RESULT_NULL_RECORD;
  const int32_t width = c->width, height = c->height, sourceHeight = job->source->height;
  if (width < 1 || (uint32_t)width > MAX_DIMENSION || height < 1 ||
      (uint32_t)height > MAX_DIMENSION || sourceHeight != height)
    return RESULT_BAD_FORMAT;
  job->width = (uint32_t)width;
  job->height = (uint32_t)height;

  job->colorCount = 0;
  if (job->bitsPerPixel <= 8) {
    const int32_t colors = c->colorCount;
    if (colors < 0 || colors > RAS_MAX_MAP_ENTRIES) return RESULT_BAD_FORMAT;
    if (colors > 0 && !job->palette) return RESULT_NULL_RECORD;
    job->colorCount = (uint32_t)colors;
  }
  if (job->type == RT_STANDARD && !job->hostRow) return RESULT_NULL_RECORD;

  uint32_t unpadded;
  if (!UnpaddedRowLength(job->bitsPerPixel, width, &unpadded) || !PadToEven(unpadded, &job->stride))
    return RESULT_BAD_FORMAT;  // not reached for widths below 65536

  // The file receives the top row first.
  if (job->source->rowOrder == ROW_ORDER_BOTTOM_UP) {
    job->firstRow = height - 1;
    job->endRow = -1;
    job->step = -1;
  } else {
    job->firstRow = 0;
    job->endRow = height;
    job->step = 1;
  }
  return RESULT_SUCCESS;
}

uint32_t Header(const SaveJob *job, uint32_t length) {
  HeaderFields f;
  f.width = job->width;
  f.height = job->height;
  f.bitsPerPixel = job->bitsPerPixel;
  f.length = length;
  f.type = job->type;
  f.colorCount = job->colorCount;
  f.paletteBlock = job->palette;
  return ComposeHeader(f, job->output);
}

int32_t ConvertRow(const SaveJob *job, uint8_t *destination, int32_t row) {
  const SaveRequest *r = job->request;
  return r->convertRow(job->source, job->converted, destination, row, 1, r->flags, r->convertArg1,
                       r->convertArg2, job->palette);
}

bool Write(const SaveJob *job, const uint8_t *data, uint32_t count) {
  return FileWrite(job->file, data, (int32_t)count) == (int32_t)count;
}

// Rows go through the output buffer, which is written whenever it holds
// exactly 32768 bytes, then once more with the rest (also when empty).
int32_t SaveStandard(SaveJob *job) {
  uint32_t dataSize, fileSize;
  if (!SizeMul(job->stride, job->height, &dataSize) ||
      !SizeAdd(dataSize, RAS_MAX_HEADER_AND_MAP, &fileSize))
    return RESULT_NO_MEMORY;
  uint32_t fill = Header(job, dataSize);
  for (int32_t row = job->firstRow; row != job->endRow; row += job->step) {
    int32_t converted = ConvertRow(job, job->hostRow, row);
    if (converted != RESULT_SUCCESS) return converted;
    const uint8_t *from = job->hostRow;
    for (uint32_t left = job->stride; left > 0;) {
      uint32_t take = OUTPUT_BLOCK - fill < left ? OUTPUT_BLOCK - fill : left;
      memcpy(job->output + fill, from, take);
      fill += take;
      from += take;
      left -= take;
      if (fill == OUTPUT_BLOCK) {
        if (!Write(job, job->output, OUTPUT_BLOCK)) return RESULT_WRITE_FAILED;
        fill = 0;
      }
    }
  }
  return Write(job, job->output, fill) ? RESULT_SUCCESS : RESULT_WRITE_FAILED;
}

// The header states the encoded length, so the rows are gathered and encoded
// before anything is written: then header and map, then the stream.
int32_t SaveEncoded(SaveJob *job) {
  uint32_t imageSize = 0, encodedSize = 0;
  bool fits = SizeMul(job->stride, job->height, &imageSize) && SizeMul(imageSize, 2, &encodedSize);
  if (!fits || !(job->encoded = Allocate(encodedSize))) return RESULT_NO_MEMORY;
  if (!(job->gathered = Allocate(imageSize))) return RESULT_NO_MEMORY;
  if (!(job->ownRow = Allocate(job->stride))) return RESULT_NO_MEMORY;
  memset(job->ownRow, 0, job->stride);  // a pad byte the host leaves alone is written as 0

  uint32_t gatheredCount = 0;
  for (int32_t row = job->firstRow; row != job->endRow; row += job->step) {
    int32_t converted = ConvertRow(job, job->ownRow, row);
    if (converted != RESULT_SUCCESS) return converted;
    memcpy(job->gathered + gatheredCount, job->ownRow, job->stride);
    gatheredCount += job->stride;
  }
  uint32_t length = (uint32_t)EncodeRuns(job->gathered, gatheredCount, job->encoded);
  uint32_t fill = Header(job, length);
  if (!Write(job, job->output, fill) || !Write(job, job->encoded, length)) return RESULT_WRITE_FAILED;
  return RESULT_SUCCESS;
}

// Everything between a successful convertBegin and Finish.
int32_t SaveConverted(SaveJob *job) {
  int32_t checked = CheckConversion(job);
  if (checked != RESULT_SUCCESS) return checked;
  job->file = FileOpen(job->request->fileName, OPEN_READ_WRITE | OPEN_CREATE, MODE_WRITE);
  if (job->file == FILE_FAILED) return RESULT_CREATE_FAILED;
  job->fileOpen = true;
  if (!(job->output = Allocate(OUTPUT_BLOCK))) return RESULT_NO_MEMORY;
  return job->type == RT_BYTE_ENCODED ? SaveEncoded(job) : SaveStandard(job);
}

}  // namespace

int32_t SaveRaster(SaveRequest *request) {
  const int32_t bitsPerPixel = request->bitsPerPixel;
  if (!SavableDepth(bitsPerPixel)) return RESULT_BAD_BITS_PER_PIXEL;
  if (bitsPerPixel > 8) request->flags |= SAVE_FLAG_HIGH_DEPTH;
  if (!request->bitmap || !request->convertBegin || !request->convertEnd || !request->convertRow)
    return RESULT_NULL_RECORD;

  SaveJob job;
  memset(&job, 0, sizeof job);
  job.request = request;
  job.source = request->bitmap;
  job.bitsPerPixel = bitsPerPixel;
  job.type = request->format == FORMAT_SUN_RASTER_RLE ? RT_BYTE_ENCODED : RT_STANDARD;
  job.flags = request->flags;
  int32_t begun = request->convertBegin(job.source, &job.converted, bitsPerPixel, &job.flags,
                                        &job.hostRow, 1, request->convertArg1,
                                        request->convertArg2, &job.palette);
  request->flags = job.flags;  // kept whatever the result
  if (begun < 1) return Finish(&job, begun);
  return Finish(&job, SaveConverted(&job));
}
