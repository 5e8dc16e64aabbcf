#include "tools/rasconv/repair.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sunraster/checked.h"
#include "sunraster/format.h"
#include "tools/rasconv/analyse.h"
#include "tools/rasconv/check.h"
#include "tools/rasconv/messages.h"
#include "tools/rasconv/replace.h"

namespace {

// The image as loaded: unpadded rows, the file's colour order, the palette
// that decoding shows.
struct Loaded {
  HostBitmap bitmap;
  int32_t width, height, depth;
  uint32_t rowBytes;
  uint8_t *rows;
  int32_t colorCount;
  uint8_t palette[256][3];  // red, green, blue
};

bool Refuse(const char *file, const char *cause) {
  Fail(file, cause);
  return false;
}

int32_t SUNRAS_CALL OnRow(FileSummary *, HostBitmap *, uint8_t *row, int32_t, int32_t index, int32_t,
                          uint32_t user) {
  Loaded *l = reinterpret_cast<Loaded *>(static_cast<uintptr_t>(user));
  if (index >= 0 && index < l->height)
    memcpy(l->rows + static_cast<size_t>(index) * l->rowBytes, row, l->rowBytes);
  return RESULT_SUCCESS;
}

// Probe and load through the plug-in; prints a message and returns false on failure.
bool Load(PluginHost *host, const char *file, Loaded *l) {
  FileSummary summary;
  int32_t result = PluginProbe(host, file, &summary);
  if (result != RESULT_SUCCESS) return Refuse(file, ResultCause(result, OP_PROBE, host->io.lastError, 0));

  l->width = summary.width;
  l->height = summary.height;
  l->depth = summary.bitsPerPixel;
  if (!UnpaddedRowLength(l->depth, l->width, &l->rowBytes))
    return Refuse(file, ResultCause(RESULT_BAD_FORMAT, OP_LOAD, 0, l->depth));
  if (l->width == 0 || l->height == 0) return Refuse(file, "image has no pixels (width or height is 0)");
  uint32_t size = 0;
  if (!SizeMul(l->rowBytes, static_cast<uint32_t>(l->height), &size) ||
      !(l->rows = static_cast<uint8_t *>(calloc(size, 1))))
    return Refuse(file, "out of memory");

  result = PluginLoad(host, file, &summary, &l->bitmap, OnRow, l);
  if (result != RESULT_SUCCESS) return Refuse(file, ResultCause(result, OP_LOAD, host->io.lastError, l->depth));
  return true;
}

// The palette decoding shows: the plug-in's, or the usual meaning of the
// depth when the file gave none; cut to what the depth can index, then
// extended with black as far as the pixels reach.
void SettlePalette(PluginHost *host, Loaded *l) {
  int32_t n = PluginPalette(host, &l->bitmap, l->depth, l->palette);
  const int32_t levels = 1 << l->depth;
  int32_t highest = 0;
  for (int32_t y = 0; y < l->height && highest < levels - 1; y++) {
    const uint8_t *row = l->rows + static_cast<size_t>(y) * l->rowBytes;
    for (int32_t x = 0; x < l->width; x++) {
      int32_t index = static_cast<int32_t>(PixelIndex(row, l->depth, x));
      if (index > highest) highest = index;
    }
  }
  for (; n <= highest; n++) memset(l->palette[n], 0, 3);
  l->colorCount = n;
}

struct Converted {
  HostBitmap bitmap;
  uint32_t stride;
};

int32_t SUNRAS_CALL ConvertBeginFn(HostBitmap *source, HostBitmap **converted, int32_t bitsPerPixel,
                                   int32_t *, uint8_t **rowBuffer, int32_t, uint32_t, uint32_t,
                                   uint8_t **paletteBlock) {
  *converted = nullptr;
  *rowBuffer = *paletteBlock = nullptr;
  const Loaded *l = reinterpret_cast<const Loaded *>(source);
  Converted *c = static_cast<Converted *>(calloc(1, sizeof(Converted)));
  if (!c) return RESULT_NO_MEMORY;
  *converted = &c->bitmap;
  if (bitsPerPixel != l->depth || !PadToEven(l->rowBytes, &c->stride)) return RESULT_BAD_BITS_PER_PIXEL;
  c->bitmap.width = l->width;
  c->bitmap.height = l->height;
  c->bitmap.bitsPerPixel = l->depth;
  c->bitmap.colorCount = l->depth <= 8 ? l->colorCount : 0;
  c->bitmap.rowOrder = 1;
  *rowBuffer = static_cast<uint8_t *>(calloc(c->stride, 1));
  *paletteBlock = NewPaletteBlock(l->palette, c->bitmap.colorCount);
  return *rowBuffer && *paletteBlock ? RESULT_SUCCESS : RESULT_NO_MEMORY;
}

// The loaded row as the file stores it: blue first at 24 and 32 bits, the
// bits after the last pixel and the pad byte zero.
int32_t SUNRAS_CALL ConvertRowFn(HostBitmap *source, HostBitmap *converted, uint8_t *destination,
                                 int32_t rowIndex, int32_t, int32_t, uint32_t, uint32_t, uint8_t *) {
  const Loaded *l = reinterpret_cast<const Loaded *>(source);
  const Converted *c = reinterpret_cast<const Converted *>(converted);
  if (rowIndex < 0 || rowIndex >= l->height) return RESULT_BAD_FORMAT;
  memset(destination, 0, c->stride);
  memcpy(destination, l->rows + static_cast<size_t>(rowIndex) * l->rowBytes, l->rowBytes);
  if (l->depth > 8 && l->bitmap.colorOrder == 0) {  // red first in the file read
    uint32_t size = l->depth / 8;
    for (uint8_t *p = destination + size - 3; p + 3 <= destination + l->rowBytes; p += size) {
      uint8_t red = p[0];
      p[0] = p[2];
      p[2] = red;
    }
  }
  uint32_t usedBits = static_cast<uint32_t>(l->width) * static_cast<uint32_t>(l->depth) % 8;
  if (l->depth < 8 && usedBits != 0)
    destination[l->rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - usedBits));
  return RESULT_SUCCESS;
}

// What repair does about each defect it fixes.
const char *Remedy(DefectKind kind) {
  switch (kind) {
    case DEFECT_UNKNOWN_TYPE: return "written as a known type";
    case DEFECT_UNKNOWN_MAP_TYPE: return "map dropped, palette as decoded";
    case DEFECT_ODD_MAP_LENGTH: return "map written with whole entries";
    case DEFECT_LONG_MAP: return "map cut to the entries in use";
    case DEFECT_MAP_ON_TRUECOLOR: return "map dropped";
    case DEFECT_INDEX_BEYOND_MAP: return "map extended with black entries";
    case DEFECT_TRUNCATED: return "missing data filled with zero bytes";
    case DEFECT_TRAILING_DATA: return "extra bytes dropped";
    case DEFECT_LENGTH_MISMATCH: return "ras_length set to the data written";
    case DEFECT_UNPADDED_ROWS: return "rows written with their pad byte";
    case DEFECT_CUT_OFF_ESCAPE: return "cut token dropped";
    case DEFECT_RUN_OVERFLOW: return "bytes past the image dropped";
    default: return "rewritten";
  }
}

bool Unrepairable(DefectKind kind) {
  return kind == DEFECT_NOT_SUN_RASTER || kind == DEFECT_SHORT_HEADER || kind == DEFECT_UNSUPPORTED_DEPTH;
}

}  // namespace

int CommandRepair(PluginHost *host, const char *in, const char *out, bool rle) {
  Analysis before;
  uint32_t error = 0;
  if (!AnalyseFile(in, &before, &error)) return Fail(in, ImageCause(IMAGE_CANNOT_OPEN, error));
  for (int k = 0; k < DEFECT_KINDS; k++) {
    DefectKind kind = static_cast<DefectKind>(k);
    if (before.defects[k].found && (Unrepairable(kind) || (kind == DEFECT_TRUNCATED && before.mapCutOff))) {
      char cause[sizeof before.defects[k].detail + 64];
      snprintf(cause, sizeof cause, "cannot repair: %s: %s", DefectName(kind), before.defects[k].detail);
      return Fail(in, cause);
    }
  }

  Loaded *l = static_cast<Loaded *>(calloc(1, sizeof(Loaded)));
  if (!l) return Fail(in, "out of memory");
  if (!Load(host, in, l)) {
    free(l->rows);
    free(l);
    return 1;
  }
  if (l->depth <= 8) SettlePalette(host, l);

  // The save goes to a temporary file, which replaces OUT only once it
  // checks clean: repairing a file in place never loses it.
  Replacement target;
  if (!ReplacementBegin(&target, out)) {
    free(l->rows);
    free(l);
    return Fail(in, "out of memory");
  }
  // The bitmap is the first member of Loaded: the conversion finds the image behind it.
  int32_t result = PluginSave(host, ReplacementPath(&target), &l->bitmap, l->depth, rle, ConvertBeginFn,
                              ConvertRowFn);
  const int32_t depth = l->depth;
  free(l->rows);
  free(l);
  if (result != RESULT_SUCCESS) {
    ReplacementDiscard(&target);
    return Fail(out, ResultCause(result, OP_SAVE, host->io.lastError, depth));
  }

  for (int k = 0; k < DEFECT_KINDS; k++) {
    if (!before.defects[k].found) continue;
    DefectKind kind = static_cast<DefectKind>(k);
    fprintf(stderr, "rasconv: %s: fixed %s: %s; %s\n", in, DefectName(kind), before.defects[k].detail,
            Remedy(kind));
  }
  if (before.defectCount == 0) fprintf(stderr, "rasconv: %s: no defects; rewritten as it was\n", in);

  // The result must check clean, or the repair has not done its job.
  // Standard output or a device cannot be read back: what went there is the
  // same save.
  if (ReplacementIsDirect(&target)) return 0;
  Analysis after;
  if (!AnalyseFile(ReplacementPath(&target), &after, &error)) {
    ReplacementDiscard(&target);
    return Fail(out, "cannot read back the repaired file");
  }
  for (int k = 0; k < DEFECT_KINDS; k++) {
    if (!after.defects[k].found) continue;
    char cause[sizeof after.defects[k].detail + 64];
    snprintf(cause, sizeof cause, "repaired file still shows %s: %s", DefectName(static_cast<DefectKind>(k)),
             after.defects[k].detail);
    ReplacementDiscard(&target);
    return Fail(out, cause);
  }
  if (!ReplacementCommit(&target, &error)) return Fail(out, ImageCause(IMAGE_CANNOT_REPLACE, error));
  return 0;
}
