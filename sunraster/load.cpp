// fltLoad: re-reads the type and map fields of the header, hands the host its
// palette and layout members, and delivers the rows top first, expanding
// byte-encoded data into one image buffer beforehand.
#include "sunraster/load.h"

#include <string.h>

#include "boundary/fileio.h"
#include "boundary/kernel.h"
#include "sunraster/decode.h"
#include "sunraster/format.h"
#include "sunraster/input.h"
#include "sunraster/palette.h"

namespace {

const int32_t FIELDS_OFFSET = 22;  // ras_type's low half up to the end of the header
const int32_t FIELDS_SIZE = 10;
const uint32_t MAP_TABLE_SIZE = PALETTE_MAX_ENTRIES * 3;
// Used when the host asks for no read buffer at all.
const uint32_t DEFAULT_READ_BUFFER_SIZE = 32768;

// Everything a load holds, released in one place on every way out.
struct LoadWork {
  bool opened;
  int32_t handle;
  uint8_t *longMap;  // a colour map longer than the table
  uint8_t *input;
  uint8_t *image;    // byte-encoded files only
  uint8_t *row;
};

void Release(uint8_t **block) {
  if (*block) KernelFree(*block);
  *block = nullptr;
}

void ReleaseWork(LoadWork *w) {
  Release(&w->longMap);
  Release(&w->image);
  Release(&w->row);
  Release(&w->input);
  if (w->opened) FileClose(w->handle);
  w->opened = false;
}

// A zero-byte request may legitimately come back null from a host
// allocator, so empty rows still get a real block.
uint8_t *AllocateWork(uint32_t size) { return (uint8_t *)KernelAlloc(size ? size : 1); }

bool BitmapDepthAccepted(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

bool FileDepthLoadable(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 24: case 32: return true;
    default: return false;
  }
}

// Unpadded rows are told from padded ones by the file size alone: the data
// is exactly height rows of the unpadded length.
bool RowsUnpadded(int32_t dataStart, int32_t fileEnd, int32_t height, uint32_t stride) {
  uint32_t bytes, end;
  return dataStart >= 0 && fileEnd >= 0 && height >= 0 &&
         SizeMul((uint32_t)height, stride, &bytes) && SizeAdd((uint32_t)dataStart, bytes, &end) &&
         end == (uint32_t)fileEnd;
}

// Reads the colour map of `mapLength` bytes and builds its palette.
int32_t ReadMap(LoadWork *w, uint32_t mapLength, PaletteEntries palette, uint32_t *colors) {
  uint8_t table[MAP_TABLE_SIZE];
  uint8_t *map = table;
  if (mapLength > MAP_TABLE_SIZE) {
    // Read whole so that its planes, mapLength / 3 apart, are all at hand.
    w->longMap = AllocateWork(mapLength);
    if (!w->longMap) return RESULT_NO_MEMORY;
    map = w->longMap;
  }
  if (FileRead(w->handle, map, (int32_t)mapLength) < (int32_t)mapLength) return RESULT_READ_FAILED;
  *colors = PaletteFromMap(map, mapLength, palette);
  Release(&w->longMap);
  return RESULT_SUCCESS;
}

int32_t Load(const LoadRequest *request, LoadWork *w) {
  // The host's records are read once: a row callback may change them.
  HostBitmap *bitmap = request->bitmap;
  FileSummary *summary = request->fileSummary;
  RowCallback rowCallback = request->rowCallback;
  if (!bitmap || !rowCallback) return RESULT_NULL_RECORD;
  if (!BitmapDepthAccepted(bitmap->bitsPerPixel)) return RESULT_BAD_BITS_PER_PIXEL;
  if (!summary || (summary->format != FORMAT_SUN_RASTER && summary->format != FORMAT_SUN_RASTER_RLE))
    return RESULT_BAD_FORMAT;
  const int32_t width = summary->width;
  const int32_t fileHeight = summary->height;
  const int32_t bitsPerPixel = summary->bitsPerPixel;
  const int32_t bitmapHeight = bitmap->height;
  const uint32_t userData = request->userData;
  const uint32_t inputSize =
      request->readBufferSize > 0 ? (uint32_t)request->readBufferSize : DEFAULT_READ_BUFFER_SIZE;

  int32_t handle = FileOpen(request->fileName, OPEN_READ_ONLY, MODE_READ);
  if (handle == -1) return RESULT_OPEN_FAILED;
  w->opened = true;
  w->handle = handle;

  const int32_t fileSize = FileSeek(handle, 0, SEEK_FROM_END);
  FileSeek(handle, FIELDS_OFFSET, SEEK_FROM_START);
  uint8_t fields[FIELDS_SIZE];  // file offsets 22 to 31
  if (FileRead(handle, fields, FIELDS_SIZE) < FIELDS_SIZE) return RESULT_READ_FAILED;
  const uint32_t type = (uint32_t)fields[0] << 8 | fields[1];       // bytes 22, 23
  const uint32_t mapType = (uint32_t)fields[4] << 8 | fields[5];    // bytes 26, 27
  const uint32_t mapLength = (uint32_t)fields[8] << 8 | fields[9];  // bytes 30, 31
  const bool byteEncoded = type == RT_BYTE_ENCODED;

  PaletteEntries palette;
  uint32_t colors = 0;
  if (mapType == RMT_EQUAL_RGB && mapLength != 0) {
    int32_t result = ReadMap(w, mapLength, palette, &colors);
    if (result != RESULT_SUCCESS) return result;
  } else {
    // Map bytes of any other kind still precede the pixel data.
    if (mapLength != 0) FileSeek(handle, RAS_HEADER_SIZE + (int32_t)mapLength, SEEK_FROM_START);
    colors = PaletteMadeUp(bitsPerPixel, palette);
  }

  // Every size is settled before the bitmap is touched or a buffer taken.
  if (!FileDepthLoadable(bitsPerPixel)) return RESULT_BAD_FORMAT;
  uint32_t stride;
  if (!UnpaddedRowLength(bitsPerPixel, width, &stride)) return RESULT_NO_MEMORY;
  if (byteEncoded) {
    // The pad byte of an odd row is part of the encoded stream.
    if (!PadToEven(stride, &stride)) return RESULT_NO_MEMORY;
  } else {
    int32_t current = FileSeek(handle, 0, SEEK_FROM_CURRENT);
    int32_t end = FileSeek(handle, 0, SEEK_FROM_END);
    FileSeek(handle, current, SEEK_FROM_START);
    if (!RowsUnpadded(current, end, fileHeight, stride) && !PadToEven(stride, &stride))
      return RESULT_NO_MEMORY;
  }
  // Rows go only as far as both the file and the bitmap reach.
  const uint32_t bitmapRows = bitmapHeight > 0 ? (uint32_t)bitmapHeight : 0;
  const uint32_t fileRows = fileHeight > 0 ? (uint32_t)fileHeight : 0;
  const uint32_t rows = bitmapRows < fileRows ? bitmapRows : fileRows;
  uint32_t imageSize = 0;
  if (byteEncoded) {
    // One spare row, as hosts expect of this buffer.
    uint32_t imageRows;
    if (!SizeAdd(bitmapRows, 1, &imageRows) || !SizeMul(imageRows, stride, &imageSize))
      return RESULT_NO_MEMORY;
  }

  if (colors > 0) {
    bitmap->colorCount = (int32_t)colors;
    KernelSetPalette(bitmap, palette, (int32_t)colors);
  }
  bitmap->rowOrder = 1;
  bitmap->colorOrder = type == RT_FORMAT_RGB ? 0 : 1;

  w->input = AllocateWork(inputSize);
  if (!w->input) return RESULT_NO_MEMORY;
  InputBuffer in = {handle, w->input, inputSize, 0};
  const int32_t dataStart = FileSeek(handle, 0, SEEK_FROM_CURRENT);
  InputFill(&in);

  if (byteEncoded) {
    w->image = AllocateWork(imageSize);
    if (!w->image) return RESULT_NO_MEMORY;
    // A data start at or past the end (or a failed seek) leaves nothing to decode.
    uint32_t remaining =
        dataStart >= 0 && fileSize > dataStart ? (uint32_t)fileSize - (uint32_t)dataStart : 0;
    DecodeRuns(&in, remaining, w->image, imageSize);
  }

  w->row = AllocateWork(stride);
  if (!w->row) return RESULT_NO_MEMORY;
  for (uint32_t r = 0; r < rows; r++) {
    if (byteEncoded) memcpy(w->row, w->image + r * stride, stride);  // r < bitmapRows: inside
    else InputTake(&in, w->row, stride);
    int32_t flags = ROW_ALWAYS | (r == 0 ? ROW_FIRST : 0) | (r + 1 == rows ? ROW_LAST : 0);
    int32_t result = rowCallback(summary, bitmap, w->row, flags, (int32_t)r, 1, userData);
    if (result != RESULT_SUCCESS) return result;
  }
  return RESULT_SUCCESS;
}

}  // namespace

int32_t LoadRaster(const LoadRequest *request) {
  LoadWork work;
  memset(&work, 0, sizeof work);
  int32_t result = Load(request, &work);
  ReleaseWork(&work);
  return result;
}
