// repair: a damaged Sun raster file loaded through the plug-in (its rules
// for damage: missing bytes zeroed, excess dropped) and saved through it
// again, of its own type, as a canonical file that every reader opens; once
// that file checks clean, what was fixed and every change is said, found by
// comparing the two files rather than foretold.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "sunraster/checked.h"
#include "sunraster/format.h"
#include "tools/rasconv/analyse/analyse.h"
#include "tools/rasconv/commands/commands.h"
#include "tools/rasconv/commands/damage.h"
#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/host/plugin_save.h"
#include "tools/rasconv/run/progress.h"
#include "tools/rasconv/files/replace.h"
#include "tools/rasconv/base/utf.h"
#include "tools/rasconv/host/whole_file.h"

namespace {

// The image as loaded: unpadded rows in the file's colour order.
struct Loaded {
  int32_t width, height, depth;
  uint32_t rowBytes;
  uint8_t *rows;
  bool rgbOrder;  // red first at 24 and 32 bits (type 3)
  bool padLast;   // 32 bits: the pad byte last, by the data or --pad
  Progress progress;  // the rows loaded, then the rows saved: twice the height
};

int32_t SUNRAS_CALL OnRow(FileSummary *, HostBitmap *, uint8_t *row, int32_t, int32_t index, int32_t,
                          uint32_t user) {
  Loaded *l = reinterpret_cast<Loaded *>(static_cast<uintptr_t>(user));
  if (index >= 0 && index < l->height) {
    memcpy(l->rows + static_cast<size_t>(index) * l->rowBytes, row, l->rowBytes);
    ProgressUpdate(&l->progress, static_cast<uint32_t>(index + 1), 2 * static_cast<uint32_t>(l->height));
  }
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

// A pixel's pad byte moved from last to first, its value kept.
void PadFirst(uint8_t *row, uint32_t bytes) {
  for (uint8_t *p = row; p + 4 <= row + bytes; p += 4) {
    uint8_t pad = p[3];
    memmove(p + 1, p, 3);
    p[0] = pad;
  }
}

// The loaded row as the file stores it: blue first at 24 and 32 bits, the
// pad byte first, the bits after the last pixel zero (the pad byte is zero
// already).
void RepairRow(void *context, int32_t y, uint8_t *out) {
  Loaded *l = static_cast<Loaded *>(context);
  memcpy(out, l->rows + static_cast<size_t>(y) * l->rowBytes, l->rowBytes);
  uint32_t height = static_cast<uint32_t>(l->height);
  ProgressUpdate(&l->progress, height + static_cast<uint32_t>(y + 1), 2 * height);
  if (l->depth == 32 && l->padLast) PadFirst(out, l->rowBytes);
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

// The header, colour map and image data of a file, for what a repair
// changed: the fields whole, the map's entries, the two regions by digest.
struct Facts {
  Analysis analysis;
  uint32_t field[8];    // the eight header fields, all 32 bits
  uint32_t mapEntries;  // entries of an equal-RGB map as the loader reads them
  uint64_t mapDigest, dataDigest;
};

uint64_t Digest(const uint8_t *p, uint64_t n) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (uint64_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

void Describe(const uint8_t *file, uint32_t size, PadChoice pad, Facts *f) {
  memset(f, 0, sizeof *f);
  AnalyseRaster(file, size, &f->analysis);
  AnalysisTakePad(&f->analysis, pad);
  if (size < RAS_HEADER_SIZE) return;
  for (int k = 0; k < 8; k++)
    f->field[k] = static_cast<uint32_t>(file[4 * k]) << 24 | static_cast<uint32_t>(file[4 * k + 1]) << 16 |
                  static_cast<uint32_t>(file[4 * k + 2]) << 8 | file[4 * k + 3];
  const Analysis &a = f->analysis;
  f->mapEntries = a.mapType == RMT_EQUAL_RGB ? a.mapLength / 3 : 0;
  uint32_t mapBytes = size - RAS_HEADER_SIZE < a.mapLength ? size - RAS_HEADER_SIZE : a.mapLength;
  f->mapDigest = Digest(file + RAS_HEADER_SIZE, mapBytes);
  f->dataDigest = Digest(file + RAS_HEADER_SIZE + mapBytes, size - RAS_HEADER_SIZE - mapBytes);
}

// Reads and describes a whole file, its pad byte placed as `pad` says; the
// bytes stay in *data for the caller to free.
bool Examine(HostFiles *files, const char *path, PadChoice pad, Facts *f, uint8_t **data, uint32_t *size,
             uint32_t *error) {
  if (!ReadWholeFile(files, path, data, size, error)) return false;
  Describe(*data, *size, pad, f);
  return true;
}

bool Unrepairable(DefectKind kind) {
  return kind == DEFECT_NOT_SUN_RASTER || kind == DEFECT_SHORT_HEADER || kind == DEFECT_UNSUPPORTED_DEPTH ||
         kind == DEFECT_NO_PIXELS;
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

// What repair does about a defect in the image data.  The header and map
// defects need no words of their own: the changes to the fields and the map
// that fixed them are listed after.
const char *DataRemedy(DefectKind kind) {
  switch (kind) {
    case DEFECT_TRUNCATED: return "; missing data filled with zero bytes";
    case DEFECT_TRAILING_DATA: return "; extra bytes dropped";
    case DEFECT_UNPADDED_ROWS: return "; rows written with their pad byte";
    case DEFECT_CUT_OFF_ESCAPE: return "; cut token dropped";
    case DEFECT_RUN_OVERFLOW: return "; bytes past the image dropped";
    case DEFECT_PAD_LAST: return "; pixels written pad first";
    default: return nullptr;
  }
}

const char *TypeName(uint32_t type) {
  static const char *const NAMES[] = {"old", "standard", "byte-encoded", "RGB", "TIFF", "IFF"};
  return type <= RT_FORMAT_IFF ? NAMES[type] : "unknown";
}

const int FIELD_TYPE = 5, FIELD_MAP_TYPE = 6, FIELD_MAP_LENGTH = 7;

// The colour map's entries before and after, of a number that changed.
void SayMapEntries(const char *in, uint32_t before, uint32_t after, uint32_t depth) {
  if (before == 0)
    Notice(in, "changed the colour map: %u entries written, the palette sunras.dll gives the file", after);
  else if (after == 0)
    Notice(in, "changed the colour map: its %u entries dropped (a %u-bit file has none)", before, depth);
  else if (after < before)
    Notice(in, "changed the colour map: cut from %u to %u entries%s", before, after,
           after == 1u << depth ? ", all that the depth indexes" : "");
  else Notice(in, "changed the colour map: extended from %u to %u entries with black", before, after);
}

// Every difference between the input and the repaired file, after the
// defects it fixed; "rewritten as it was" only when there is none.
void SayChanges(const Facts &before, const Facts &after, const CommandOptions *o, const char *in) {
  const Analysis &a = before.analysis;
  bool dataDefect = false;
  for (int k = 0; k < DEFECT_KINDS; k++) {
    if (!a.defects[k].found) continue;
    const char *remedy = DataRemedy(static_cast<DefectKind>(k));
    dataDefect = dataDefect || remedy;
    Notice(in, "fixed %s: %s%s", DefectName(static_cast<DefectKind>(k)), a.defects[k].detail,
           remedy ? remedy : "");
  }
  static const char *const FIELDS[8] = {"ras_magic", "ras_width",   "ras_height",  "ras_depth",
                                        "ras_length", "ras_type", "ras_maptype", "ras_maplength"};
  uint32_t changes = 0;
  // The map's entries say what became of the map type and length.
  const bool mapCounted = before.mapEntries != after.mapEntries;
  for (int k = 1; k < 8; k++) {
    if (mapCounted && k == FIELD_MAP_TYPE) {
      changes++;
      SayMapEntries(in, before.mapEntries, after.mapEntries, a.depth);
    }
    if (before.field[k] == after.field[k] || (mapCounted && k >= FIELD_MAP_TYPE)) continue;
    changes++;
    if (k != FIELD_TYPE) {
      Notice(in, "changed %s from %u to %u", FIELDS[k], before.field[k], after.field[k]);
      continue;
    }
    const bool reordered = a.type == RT_FORMAT_RGB && a.depth > 8;
    const char *asked = o->rle ? ", as --rle asks" : o->standard ? ", as --std asks" : "";
    Notice(in, "changed ras_type from %u (%s) to %u (%s)%s%s", before.field[k], TypeName(a.type),
           after.field[k], TypeName(after.analysis.type), asked, reordered ? "; pixels stored blue first" : "");
  }
  if (!mapCounted && before.mapDigest != after.mapDigest &&
      before.field[FIELD_MAP_LENGTH] == after.field[FIELD_MAP_LENGTH]) {
    changes++;
    Notice(in, "changed the colour map: its bytes rewritten");
  }
  if (!dataDefect && before.dataDigest != after.dataDigest && a.type == after.analysis.type) {
    changes++;
    Notice(in, "changed the image data: %s (the same pixels)",
           a.type == RT_BYTE_ENCODED ? "encoded afresh" : "bits after each row's last pixel cleared");
  }
  if (a.defectCount == 0 && changes == 0) Notice(in, "no defects; rewritten as it was");
}

// The bytes of a checked repair, to a target that cannot be read back.
Outcome WriteDirect(HostFiles *files, const char *out, const uint8_t *data, uint32_t size) {
  const FileIoTable &io = files->table;
  files->record.lastError = 0;
  int32_t handle = io.openFn(out, OPEN_READ_WRITE | OPEN_CREATE, MODE_WRITE, io.openUser);
  if (handle == -1) return Failed(CAUSE_CANNOT_CREATE, out, files->record.lastError);
  uint32_t done = 0;
  while (done < size) {
    int32_t n = io.writeFn(handle, data + done, static_cast<int32_t>(size - done), io.writeUser);
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  io.closeFn(handle, io.closeUser);
  return done == size ? Done() : Failed(CAUSE_CANNOT_WRITE, out, files->record.lastError);
}

// The saved file must check clean, or the repair has not done its job.  A
// target that cannot be read back (standard output, a device) gets the
// bytes only once they do.  Its pixels are written pad first, whatever the
// rule would make of them.
Outcome CheckRepaired(PluginHost *host, const char *saved, const char *out, bool direct, Facts *after) {
  uint8_t *data = nullptr;
  uint32_t size = 0, error = 0;
  if (!Examine(&host->files, saved, PAD_SAID_FIRST, after, &data, &size, &error))
    return Failed(CAUSE_CANNOT_READ_BACK, out);
  Outcome outcome = Done();
  for (int k = 0; k < DEFECT_KINDS && OutcomeDone(outcome); k++)
    if (after->analysis.defects[k].found)
      outcome = FailedWith(CAUSE_STILL_DEFECTIVE, out, "%s: %s", DefectName(static_cast<DefectKind>(k)),
                           after->analysis.defects[k].detail);
  if (OutcomeDone(outcome) && direct) outcome = WriteDirect(&host->files, out, data, size);
  free(data);
  return outcome;
}

// Where the repair is saved before it is checked: the replacement of OUT,
// or for a target that cannot be read back (standard output, a device) a
// scratch file in the temporary directory, whose name (from malloc) goes to
// *scratch.
Outcome BeginTarget(Replacement *target, const char *out, bool targetNew, char **scratch, bool *direct) {
  Outcome begun = ReplacementBegin(target, out, targetNew);
  *direct = OutcomeDone(begun) && ReplacementIsDirect(target);
  if (!*direct) return begun;
  ReplacementEnd(target, begun);  // written directly: nothing to commit
  wchar_t directory[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, directory);
  uint32_t error = n == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW;
  char *base = n > 0 && n <= MAX_PATH ? Utf8FromWide(directory, &error) : nullptr;
  const char *name = "rasconv-repair.ras";
  *scratch = base ? static_cast<char *>(malloc(strlen(base) + strlen(name) + 1)) : nullptr;
  if (*scratch) {
    strcpy(*scratch, base);
    strcat(*scratch, name);
  }
  if (base && !*scratch) error = ERROR_NOT_ENOUGH_MEMORY;
  free(base);
  if (!*scratch) return Failed(CAUSE_CANNOT_CREATE, out, error);
  return ReplacementBegin(target, *scratch, false);
}

}  // namespace

Outcome CommandRepair(PluginHost *host, const char *in, const char *out, const CommandOptions *o) {
  Facts before;
  uint8_t *bytes = nullptr;
  uint32_t size = 0, error = 0;
  if (!Examine(&host->files, in, o->pad, &before, &bytes, &size, &error))
    return Failed(CAUSE_CANNOT_OPEN, in, error);
  uint8_t *served = ServeInput(&host->files, in, bytes, size);  // the probe and load read these bytes
  // Decode's limits, before the load allocates anything: a bomb or a header
  // alone is refused naming IN, whatever else runs at the same time.
  Outcome outcome = Refusal(before.analysis, in);
  if (OutcomeDone(outcome)) outcome = DamageRefusal(before.analysis, size, o->maxPixels, in);
  Loaded loaded;
  memset(&loaded, 0, sizeof loaded);
  loaded.padLast = before.analysis.padLast;
  ProgressStart(&loaded.progress, "repairing", in);
  SaveSource source;
  if (OutcomeDone(outcome)) outcome = Load(host, in, &loaded, &source);
  ServeInputEnd(&host->files, served);
  // The save goes to a temporary file, which replaces OUT only once it
  // checks clean: repairing a file in place never loses it.
  Replacement target;
  char *scratch = nullptr;
  bool direct = false, begun = false;
  if (OutcomeDone(outcome)) {
    outcome = BeginTarget(&target, out, o->targetsNew, &scratch, &direct);
    begun = OutcomeDone(outcome);
  }
  if (begun) ReplacementByName(&target);  // the plug-in saves it by name, which is read back
  // A byte-encoded file stays byte-encoded unless --std says otherwise.
  const bool rle = o->rle || (!o->standard && before.analysis.type == RT_BYTE_ENCODED);
  if (begun) outcome = PluginSave(host, out, ReplacementPath(&target), &source, rle);
  if (begun && OutcomeDone(outcome)) ProgressEnd(&loaded.progress);  // before the notes, on lines of their own
  free(loaded.rows);
  Facts after;
  if (begun && OutcomeDone(outcome))
    outcome = CheckRepaired(host, ReplacementPath(&target), out, direct, &after);
  if (begun) {
    // The scratch file is never kept: ended as an output that failed, it is
    // deleted.
    Outcome ended = ReplacementEnd(&target, direct ? Failed(CAUSE_CANNOT_WRITE, out) : outcome);
    if (!direct) outcome = ended;
  }
  free(scratch);
  // Only a repair that is in place says what it changed.
  if (OutcomeDone(outcome)) SayChanges(before, after, o, in);
  return outcome;
}
