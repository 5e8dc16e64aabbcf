// fltLoad: re-reads the type and map fields of the header, hands the host its
// palette and layout members, and delivers the rows top first, expanding
// byte-encoded data into one image buffer beforehand.
#include "sunraster/load.h"

#include <string.h>

#include "boundary/fileio.h"
#include "boundary/hostkernel.h"
#include "sunraster/decode.h"
#include "sunraster/format.h"
#include "sunraster/input.h"
#include "sunraster/palette.h"

namespace {

const int32_t FIELDS_OFFSET = 22;  // ras_type's low half up to the end of the header
const int32_t FIELDS_SIZE = 10;
// Header fields read again, of which only the low halves count.
const int TYPE_FIELD = 20, MAP_TYPE_FIELD = 24, MAP_LENGTH_FIELD = 28;
const uint32_t MAP_TABLE_SIZE = PALETTE_MAX_ENTRIES * 3;
// Used when the host asks for no read buffer at all.
const uint32_t DEFAULT_READ_BUFFER_SIZE = 32768;

// A seek that fails leaves the position and the sizes unknown: loading on
// would deliver a wrong picture as a success, so the load fails as a read.
int32_t SeekOrFail(int32_t handle, int32_t offset, int32_t origin, int32_t *position) {
  *position = FileSeek(handle, offset, origin);
  return *position < 0 ? RESULT_READ_FAILED : RESULT_SUCCESS;
}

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
  // A read that reports more than it delivered leaves zeros, never stale bytes.
  memset(map, 0, mapLength);
  if (FileRead(w->handle, map, (int32_t)mapLength) < (int32_t)mapLength) return RESULT_READ_FAILED;
  *colors = PaletteFromMap(map, mapLength, palette);
  Release(&w->longMap);
  return RESULT_SUCCESS;
}

// The request's values, read once: a row callback may change the records.
struct LoadInputs {
  HostBitmap *bitmap;
  FileSummary *summary;
  RowCallback rowCallback;
  uint32_t userData;
  int32_t width, fileHeight, bitsPerPixel, bitmapHeight;
  uint32_t inputSize;
};

// What the header says beyond the summary.
struct HeaderInfo {
  int32_t fileSize;
  int32_t dataStart;
  uint32_t type, mapType, mapLength;
  bool byteEncoded;
};

// Row length and counts, all checked before the first buffer is taken.
struct Layout {
  uint32_t stride;
  uint32_t rows;       // delivered: as far as both the file and the bitmap reach
  uint32_t imageSize;  // byte-encoded files only
};

int32_t CheckRequest(const LoadRequest *request, LoadInputs *in) {
  in->bitmap = request->bitmap;
  in->summary = request->fileSummary;
  in->rowCallback = request->rowCallback;
  if (!in->bitmap || !in->rowCallback || !in->summary) return RESULT_NULL_RECORD;
  if (!BitmapDepthAccepted(in->bitmap->bitsPerPixel)) return RESULT_BAD_BITS_PER_PIXEL;
  if (in->summary->format != FORMAT_SUN_RASTER && in->summary->format != FORMAT_SUN_RASTER_RLE)
    return RESULT_BAD_FORMAT;
  in->width = in->summary->width;
  in->fileHeight = in->summary->height;
  in->bitsPerPixel = in->summary->bitsPerPixel;
  in->bitmapHeight = in->bitmap->height;
  in->userData = request->userData;
  in->inputSize =
      request->readBufferSize > 0 ? (uint32_t)request->readBufferSize : DEFAULT_READ_BUFFER_SIZE;
  return RESULT_SUCCESS;
}

// Step 1: the file size and the type and map fields (offsets 22 to 31).
int32_t ReadHeaderFields(LoadWork *w, HeaderInfo *h) {
  int32_t result, position;
  if ((result = SeekOrFail(w->handle, 0, SEEK_FROM_END, &h->fileSize)) != RESULT_SUCCESS) return result;
  if ((result = SeekOrFail(w->handle, FIELDS_OFFSET, SEEK_FROM_START, &position)) != RESULT_SUCCESS)
    return result;
  uint8_t header[RAS_HEADER_SIZE] = {0};  // zeros where a read reports more than it delivered
  if (FileRead(w->handle, header + FIELDS_OFFSET, FIELDS_SIZE) < FIELDS_SIZE) return RESULT_READ_FAILED;
  h->type = HeaderLow16(header, TYPE_FIELD);
  h->mapType = HeaderLow16(header, MAP_TYPE_FIELD);
  h->mapLength = HeaderLow16(header, MAP_LENGTH_FIELD);
  h->byteEncoded = h->type == RT_BYTE_ENCODED;
  return RESULT_SUCCESS;
}

// Step 2: the file's colour map, or the palette of the depth.
int32_t ReadPalette(LoadWork *w, const HeaderInfo &h, int32_t bitsPerPixel, PaletteEntries palette,
                    uint32_t *colors) {
  if (h.mapType == RMT_EQUAL_RGB && h.mapLength != 0) return ReadMap(w, h.mapLength, palette, colors);
  // Map bytes of any other kind still precede the pixel data.
  if (h.mapLength != 0) {
    int32_t position;
    int32_t result = SeekOrFail(w->handle, RAS_HEADER_SIZE + (int32_t)h.mapLength, SEEK_FROM_START, &position);
    if (result != RESULT_SUCCESS) return result;
  }
  *colors = PaletteMadeUp(bitsPerPixel, palette);
  return RESULT_SUCCESS;
}

// Step 3: the stride (padded or not), the buffer sizes and the data start.
int32_t SettleLayout(LoadWork *w, const LoadInputs &in, HeaderInfo *h, Layout *l) {
  if (!FileDepthLoadable(in.bitsPerPixel)) return RESULT_BAD_FORMAT;
  if (!UnpaddedRowLength(in.bitsPerPixel, in.width, &l->stride)) return RESULT_NO_MEMORY;
  int32_t result;
  if (h->byteEncoded) {
    // The pad byte of an odd row is part of the encoded stream.
    if (!PadToEven(l->stride, &l->stride)) return RESULT_NO_MEMORY;
  } else {
    int32_t current, end, back;
    if ((result = SeekOrFail(w->handle, 0, SEEK_FROM_CURRENT, &current)) != RESULT_SUCCESS ||
        (result = SeekOrFail(w->handle, 0, SEEK_FROM_END, &end)) != RESULT_SUCCESS ||
        (result = SeekOrFail(w->handle, current, SEEK_FROM_START, &back)) != RESULT_SUCCESS)
      return result;
    // Told from padded rows by the amount of data alone.
    const bool unpadded = end >= current && in.fileHeight >= 0 &&
                          RowsUnpadded((uint32_t)(end - current), (uint32_t)in.fileHeight, l->stride);
    if (!unpadded && !PadToEven(l->stride, &l->stride)) return RESULT_NO_MEMORY;
  }
  const uint32_t bitmapRows = in.bitmapHeight > 0 ? (uint32_t)in.bitmapHeight : 0;
  const uint32_t fileRows = in.fileHeight > 0 ? (uint32_t)in.fileHeight : 0;
  l->rows = bitmapRows < fileRows ? bitmapRows : fileRows;
  l->imageSize = 0;
  if (h->byteEncoded) {
    // One spare row, as hosts expect of this buffer.
    uint32_t imageRows;
    if (!SizeAdd(bitmapRows, 1, &imageRows) || !SizeMul(imageRows, l->stride, &l->imageSize))
      return RESULT_NO_MEMORY;
  }
  // Asked here, before the bitmap is touched; nothing moves the file until the rows.
  return SeekOrFail(w->handle, 0, SEEK_FROM_CURRENT, &h->dataStart);
}

// Step 4: the bitmap's members, then the rows, top first.
int32_t DeliverRows(LoadWork *w, const LoadInputs &in, const HeaderInfo &h, const Layout &l,
                    const PaletteEntries palette, uint32_t colors) {
  if (colors > 0) {
    in.bitmap->colorCount = (int32_t)colors;
    KernelSetPalette(in.bitmap, palette, (int32_t)colors);
  }
  in.bitmap->rowOrder = 1;
  in.bitmap->colorOrder = h.type == RT_FORMAT_RGB ? 0 : 1;

  w->input = AllocateWork(in.inputSize);
  if (!w->input) return RESULT_NO_MEMORY;
  InputBuffer input = {w->handle, w->input, in.inputSize, 0};
  InputFill(&input);

  if (h.byteEncoded) {
    w->image = AllocateWork(l.imageSize);
    if (!w->image) return RESULT_NO_MEMORY;
    // A data start at or past the end leaves nothing to decode.
    uint32_t remaining = h.fileSize > h.dataStart ? (uint32_t)h.fileSize - (uint32_t)h.dataStart : 0;
    DecodeRuns(&input, remaining, w->image, l.imageSize);
  }

  w->row = AllocateWork(l.stride);
  if (!w->row) return RESULT_NO_MEMORY;
  for (uint32_t r = 0; r < l.rows; r++) {
    if (h.byteEncoded) memcpy(w->row, w->image + r * l.stride, l.stride);  // r < bitmap rows: inside
    else InputTake(&input, w->row, l.stride);
    int32_t flags = ROW_ALWAYS | (r == 0 ? ROW_FIRST : 0) | (r + 1 == l.rows ? ROW_LAST : 0);
    int32_t result = in.rowCallback(in.summary, in.bitmap, w->row, flags, (int32_t)r, 1, in.userData);
    if (result != RESULT_SUCCESS) return result;
  }
  return RESULT_SUCCESS;
}

int32_t Load(const LoadRequest *request, LoadWork *w) {
  LoadInputs in;
  int32_t result = CheckRequest(request, &in);
  if (result != RESULT_SUCCESS) return result;

  int32_t handle = FileOpen(request->fileName, OPEN_READ_ONLY, MODE_READ);
  if (handle == -1) return RESULT_OPEN_FAILED;
  w->opened = true;
  w->handle = handle;

  HeaderInfo header;
  PaletteEntries palette;
  uint32_t colors = 0;
  Layout layout;
  // Every size is settled before the bitmap is touched or a buffer taken.
  if ((result = ReadHeaderFields(w, &header)) != RESULT_SUCCESS) return result;
  if ((result = ReadPalette(w, header, in.bitsPerPixel, palette, &colors)) != RESULT_SUCCESS) return result;
  if ((result = SettleLayout(w, in, &header, &layout)) != RESULT_SUCCESS) return result;
  return DeliverRows(w, in, header, layout, palette, colors);
}

}  // namespace

int32_t LoadRaster(const LoadRequest *request) {
  LoadWork work;
  memset(&work, 0, sizeof work);
  int32_t result = Load(request, &work);
  ReleaseWork(&work);
  return result;
}
