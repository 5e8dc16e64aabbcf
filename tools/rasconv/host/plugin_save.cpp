#include "tools/rasconv/host/plugin_save.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "sunraster/checked.h"
#include "sunraster/format.h"

namespace {

// What convertBegin hands over, in one block: the converted bitmap first, so
// that convertRow and the conversion end find the block through it.
struct ConversionBlock {
  HostBitmap converted;
  const SaveSource *source;
  uint32_t stride;
  uint8_t paletteBlock[8 + 4 * 256];  // 8 bytes the plug-in skips, then blue, green, red, unused
  uint8_t rowBuffer[1];               // stride bytes
};

const SaveSource *SourceOf(uint32_t convertArg) {
  return reinterpret_cast<const SaveSource *>(static_cast<uintptr_t>(convertArg));
}

void FillPaletteBlock(const SaveSource *s, uint8_t *block) {
  for (int32_t i = 0; i < s->colorCount; i++) {
    uint8_t *entry = block + 8 + 4 * i;
    entry[0] = s->palette[i][2];
    entry[1] = s->palette[i][1];
    entry[2] = s->palette[i][0];
  }
}

// Failures leave the three pointers null or set to the block: the
// conversion end, always called after, frees it.
int32_t SUNRAS_CALL BeginConversion(HostBitmap *, HostBitmap **converted, int32_t bitsPerPixel, int32_t *,
                                    uint8_t **rowBuffer, int32_t, uint32_t convertArg1, uint32_t,
                                    uint8_t **paletteBlock) {
  *converted = nullptr;
  *rowBuffer = *paletteBlock = nullptr;
  const SaveSource *s = SourceOf(convertArg1);
  if (bitsPerPixel != s->depth) return RESULT_BAD_BITS_PER_PIXEL;
  uint32_t stride = 0, size = 0;
  if (!UnpaddedRowLength(bitsPerPixel, s->width, &stride) || !PadToEven(stride, &stride) ||
      !SizeAdd(static_cast<uint32_t>(offsetof(ConversionBlock, rowBuffer)), stride, &size))
    return RESULT_NO_MEMORY;
  ConversionBlock *c = static_cast<ConversionBlock *>(calloc(size, 1));
  if (!c) return RESULT_NO_MEMORY;
  c->source = s;
  c->stride = stride;
  c->converted.width = s->width;
  c->converted.height = s->height;
  c->converted.bitsPerPixel = s->depth;
  c->converted.colorCount = s->depth <= 8 ? s->colorCount : 0;
  c->converted.rowOrder = 1;
  FillPaletteBlock(s, c->paletteBlock);
  *converted = &c->converted;
  *rowBuffer = c->rowBuffer;
  *paletteBlock = c->paletteBlock;
  return RESULT_SUCCESS;
}

int32_t SUNRAS_CALL ConvertOneRow(HostBitmap *, HostBitmap *converted, uint8_t *destination, int32_t rowIndex,
                                  int32_t, int32_t, uint32_t, uint32_t, uint8_t *) {
  const ConversionBlock *c = reinterpret_cast<const ConversionBlock *>(converted);
  if (rowIndex < 0 || rowIndex >= c->source->height) return RESULT_BAD_FORMAT;
  memset(destination, 0, c->stride);
  c->source->row(c->source->context, rowIndex, destination);
  return RESULT_SUCCESS;
}

}  // namespace

int32_t SUNRAS_CALL ReleaseConversion(HostBitmap *, HostBitmap **converted, int32_t *, uint8_t **rowBuffer,
                                      uint8_t **paletteBlock) {
  free(*converted);  // the first member of the one block
  *converted = nullptr;
  *rowBuffer = *paletteBlock = nullptr;
  return RESULT_SUCCESS;
}

Outcome PluginSave(PluginHost *host, const char *target, const char *path, const SaveSource *source, bool rle) {
  HostBitmap bitmap;  // the plug-in reads its height and row order
  memset(&bitmap, 0, sizeof bitmap);
  bitmap.width = source->width;
  bitmap.height = source->height;
  bitmap.bitsPerPixel = source->depth;
  bitmap.rowOrder = 1;  // row 0 is the top row
  SaveRequest request;
  memset(&request, 0, sizeof request);
  request.fileName = path;
  request.bitmap = &bitmap;
  request.bitsPerPixel = source->depth;
  request.format = rle ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER;
  request.convertArg1 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source));
  request.convertBegin = BeginConversion;
  request.convertEnd = ReleaseConversion;
  request.convertRow = ConvertOneRow;
  request.settings = &host->settings;
  host->files.record.lastError = 0;
  int32_t result = host->save(&request);
  if (result == RESULT_SUCCESS) return Done();
  return PluginFailed(target, result, OP_SAVE, host->files.record.lastError, source->depth);
}
