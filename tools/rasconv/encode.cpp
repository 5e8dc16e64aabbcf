// encode: the image read here, then saved through fltSave with this host's
// conversion functions.  convertBegin chooses the palette and hands over the
// converted bitmap, a row buffer and the palette block; convertRow writes one
// row in the file's layout; convertEnd releases all three.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sunraster/format.h"
#include "tools/rasconv/commands.h"
#include "tools/rasconv/convert.h"
#include "tools/rasconv/messages.h"
#include "tools/rasconv/progress.h"
#include "tools/rasconv/replace.h"

namespace {

// The host's source bitmap: the descriptor first, the image behind it.
struct SourceBitmap {
  HostBitmap bitmap;
  const Image *image;
  Progress progress;
};

struct Converted {
  HostBitmap bitmap;
  Conversion conversion;
  uint32_t stride;
};

int32_t SUNRAS_CALL ConvertBeginFn(HostBitmap *source, HostBitmap **converted, int32_t bitsPerPixel,
                                   int32_t *, uint8_t **rowBuffer, int32_t, uint32_t, uint32_t,
                                   uint8_t **paletteBlock) {
  *converted = nullptr;  // convertEnd then releases only what was made
  *rowBuffer = *paletteBlock = nullptr;
  SourceBitmap *src = reinterpret_cast<SourceBitmap *>(source);
  Converted *c = static_cast<Converted *>(calloc(1, sizeof(Converted)));
  uint32_t stride = 0;
  if (!c || !UnpaddedRowLength(bitsPerPixel, src->image->width, &stride) || !PadToEven(stride, &stride) ||
      !ConversionPrepare(&c->conversion, src->image, bitsPerPixel)) {
    free(c);
    return RESULT_NO_MEMORY;
  }
  c->stride = stride;
  c->bitmap.width = src->image->width;
  c->bitmap.height = src->image->height;
  c->bitmap.bitsPerPixel = bitsPerPixel;
  c->bitmap.colorCount = c->conversion.colorCount;
  c->bitmap.rowOrder = 1;
  *rowBuffer = static_cast<uint8_t *>(calloc(stride ? stride : 1, 1));
  *paletteBlock = NewPaletteBlock(c->conversion.palette, c->conversion.colorCount);
  *converted = &c->bitmap;
  return *rowBuffer && *paletteBlock ? RESULT_SUCCESS : RESULT_NO_MEMORY;
}

int32_t SUNRAS_CALL ConvertRowFn(HostBitmap *source, HostBitmap *converted, uint8_t *destination,
                                 int32_t rowIndex, int32_t, int32_t, uint32_t, uint32_t, uint8_t *) {
  SourceBitmap *src = reinterpret_cast<SourceBitmap *>(source);
  Converted *c = reinterpret_cast<Converted *>(converted);
  if (rowIndex < 0 || rowIndex >= src->image->height) return RESULT_BAD_FORMAT;
  ConversionRow(&c->conversion, rowIndex, destination, c->stride);
  ProgressUpdate(&src->progress, static_cast<uint32_t>(rowIndex + 1),
                 static_cast<uint32_t>(src->image->height));
  return RESULT_SUCCESS;
}

}  // namespace

int CommandEncode(PluginHost *host, const char *in, const char *file, int32_t depth, bool rle) {
  Progress progress;  // from the start: reading a large image counts too
  ProgressStart(&progress, "encoding", file);
  Image image;
  uint32_t error = 0;
  ImageStatus status = ReadImage(in, &image, &error);
  if (status != IMAGE_OK) return Fail(in, ImageCause(status, error));
  if (depth == 0) depth = image.sourceDepth;
  // Indices that the depth cannot hold (or a colour depth) need the colours.
  if (image.paletteCount > 0 && (depth > 8 || image.paletteCount > (1 << depth)) &&
      !ImageExpandPalette(&image)) {
    ImageFree(&image);
    return Fail(in, "out of memory");
  }

  SourceBitmap source;
  memset(&source, 0, sizeof source);
  source.bitmap.width = image.width;
  source.bitmap.height = image.height;
  source.bitmap.bitsPerPixel = image.sourceDepth;
  source.bitmap.rowOrder = 1;  // row 0 is the top row
  source.image = &image;
  source.progress = progress;

  Replacement target;  // the plug-in writes a temporary file, which replaces FILE once saved
  if (!ReplacementBegin(&target, file)) {
    ImageFree(&image);
    return Fail(file, "out of memory");
  }
  int32_t result = PluginSave(host, ReplacementPath(&target), &source.bitmap, depth, rle, ConvertBeginFn,
                              ConvertRowFn);
  ProgressEnd(&source.progress);
  ImageFree(&image);
  if (result != RESULT_SUCCESS) {
    ReplacementDiscard(&target);
    return Fail(file, ResultCause(result, OP_SAVE, host->io.lastError, depth));
  }
  if (!ReplacementCommit(&target, &error)) return Fail(file, ImageCause(IMAGE_CANNOT_REPLACE, error));
  return 0;
}
