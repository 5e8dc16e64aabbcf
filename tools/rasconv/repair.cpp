// repair: a damaged Sun raster file loaded through the plug-in (its rules
// for damage: missing bytes zeroed, excess dropped) and saved through it
// again as a canonical file that every reader opens.
#include <stdlib.h>
#include <string.h>

#include "sunraster/checked.h"
#include "sunraster/format.h"
#include "tools/rasconv/analyse.h"
#include "tools/rasconv/check.h"
#include "tools/rasconv/commands.h"
#include "tools/rasconv/messages.h"
#include "tools/rasconv/plugin_save.h"
#include "tools/rasconv/replace.h"

namespace {

// The image as loaded: unpadded rows in the file's colour order.
struct Loaded {
  int32_t width, height, depth;
  uint32_t rowBytes;
  uint8_t *rows;
  bool rgbOrder;  // red first at 24 and 32 bits (type 3)
};

int32_t SUNRAS_CALL OnRow(FileSummary *, HostBitmap *, uint8_t *row, int32_t, int32_t index, int32_t,
                          uint32_t user) {
  Loaded *l = reinterpret_cast<Loaded *>(static_cast<uintptr_t>(user));
  if (index >= 0 && index < l->height)
    memcpy(l->rows + static_cast<size_t>(index) * l->rowBytes, row, l->rowBytes);
  return RESULT_SUCCESS;
}

// The palette decoding shows: the plug-in's, or the usual meaning of the
// depth when the file gave none; cut to what the depth can index, then
// extended with black as far as the pixels reach.
void SettlePalette(PluginHost *host, const HostBitmap *bitmap, const Loaded *l, SaveSource *s) {
  int32_t n = PluginPalette(host, bitmap, l->depth, s->palette);
  const int32_t levels = 1 << l->depth;
  int32_t highest = 0;
  for (int32_t y = 0; y < l->height && highest < levels - 1; y++) {
    const uint8_t *row = l->rows + static_cast<size_t>(y) * l->rowBytes;
    for (int32_t x = 0; x < l->width; x++) {
      int32_t index = static_cast<int32_t>(RowPixelIndex(row, l->depth, x));
      if (index > highest) highest = index;
    }
  }
  for (; n <= highest; n++) memset(s->palette[n], 0, 3);
  s->colorCount = n;
}

// The loaded row as the file stores it: blue first at 24 and 32 bits, the
// bits after the last pixel zero (the pad byte is zero already).
void RepairRow(void *context, int32_t y, uint8_t *out) {
  const Loaded *l = static_cast<const Loaded *>(context);
  memcpy(out, l->rows + static_cast<size_t>(y) * l->rowBytes, l->rowBytes);
  if (l->depth > 8 && l->rgbOrder) {
    uint32_t size = static_cast<uint32_t>(l->depth) / 8;
    for (uint8_t *p = out + size - 3; p + 3 <= out + l->rowBytes; p += size) {
      uint8_t red = p[0];
      p[0] = p[2];
      p[2] = red;
    }
  }
  uint32_t usedBits = static_cast<uint32_t>(l->width) * static_cast<uint32_t>(l->depth) % 8;
  if (l->depth < 8 && usedBits != 0) out[l->rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - usedBits));
}

// Probe and load through the plug-in into l->rows (the caller frees them);
// the source then describes the canonical file.
Outcome Load(PluginHost *host, const char *file, Loaded *l, SaveSource *source) {
  FileSummary summary;
  Outcome probed = PluginProbe(host, file, &summary);
  if (!OutcomeDone(probed)) return probed;
  l->width = summary.width;
  l->height = summary.height;
  l->depth = summary.bitsPerPixel;
  if (!UnpaddedRowLength(l->depth, l->width, &l->rowBytes))
    return PluginFailed(file, RESULT_BAD_FORMAT, OP_LOAD, 0, l->depth);
  if (l->width == 0 || l->height == 0) return Failed(CAUSE_NO_PIXELS, file);
  uint32_t size = 0;
  if (!SizeMul(l->rowBytes, static_cast<uint32_t>(l->height), &size) ||
      !(l->rows = static_cast<uint8_t *>(calloc(size, 1))))
    return Failed(CAUSE_NO_MEMORY, file);
  HostBitmap bitmap;
  int32_t result = PluginLoad(host, file, &summary, &bitmap, OnRow, l);
  if (result != RESULT_SUCCESS) return LoadOutcome(host, file, result, l->depth);
  l->rgbOrder = bitmap.colorOrder == 0;
  memset(source, 0, sizeof *source);
  source->width = l->width;
  source->height = l->height;
  source->depth = l->depth;
  if (l->depth <= 8) SettlePalette(host, &bitmap, l, source);
  source->row = RepairRow;
  source->context = l;
  return Done();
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


// A defect that no load gets past, as the refusal.
Outcome Refusal(const Analysis &a, const char *in) {
  for (int k = 0; k < DEFECT_KINDS; k++) {
    DefectKind kind = static_cast<DefectKind>(k);
    if (a.defects[k].found && (Unrepairable(kind) || (kind == DEFECT_TRUNCATED && a.mapCutOff)))
      return FailedWith(CAUSE_CANNOT_REPAIR, in, "%s: %s", DefectName(kind), a.defects[k].detail);
  }
  return Done();
}

void SayFixed(const Analysis &a, const char *in) {
  for (int k = 0; k < DEFECT_KINDS; k++) {
    if (!a.defects[k].found) continue;
    DefectKind kind = static_cast<DefectKind>(k);
    Notice(in, "fixed %s: %s; %s", DefectName(kind), a.defects[k].detail, Remedy(kind));
  }
  if (a.defectCount == 0) Notice(in, "no defects; rewritten as it was");
}

// The result must check clean, or the repair has not done its job.
// Standard output or a device cannot be read back: what went there is the
// same save.
Outcome CheckRepaired(PluginHost *host, const Replacement *target, const char *out) {
  if (ReplacementIsDirect(target)) return Done();
  Analysis after;
  uint32_t error = 0;
  if (!AnalyseFile(&host->files, ReplacementPath(target), &after, &error))
    return Failed(CAUSE_CANNOT_READ_BACK, out);
  for (int k = 0; k < DEFECT_KINDS; k++)
    if (after.defects[k].found)
      return FailedWith(CAUSE_STILL_DEFECTIVE, out, "%s: %s", DefectName(static_cast<DefectKind>(k)),
                        after.defects[k].detail);
  return Done();
}

}  // namespace

Outcome CommandRepair(PluginHost *host, const char *in, const char *out, const CommandOptions *o) {
  Analysis before;
  uint32_t error = 0;
  if (!AnalyseFile(&host->files, in, &before, &error)) return Failed(CAUSE_CANNOT_OPEN, in, error);
  Outcome outcome = Refusal(before, in);
  Loaded loaded;
  memset(&loaded, 0, sizeof loaded);
  SaveSource source;
  if (OutcomeDone(outcome)) outcome = Load(host, in, &loaded, &source);
  // The save goes to a temporary file, which replaces OUT only once it
  // checks clean: repairing a file in place never loses it.
  Replacement target;
  bool begun = false;
  if (OutcomeDone(outcome)) {
    outcome = ReplacementBegin(&target, out);
    begun = OutcomeDone(outcome);
  }
  if (begun) outcome = PluginSave(host, out, ReplacementPath(&target), &source, o->rle);
  if (begun && OutcomeDone(outcome)) {
    SayFixed(before, in);
    outcome = CheckRepaired(host, &target, out);
  }
  if (begun) outcome = ReplacementEnd(&target, outcome);
  free(loaded.rows);
  return outcome;
}
