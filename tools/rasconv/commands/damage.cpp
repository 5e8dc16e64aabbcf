/*
 * Splits the defects of a finished analysis into damage and the rest, and derives from that a yes
 * or no, warnings, or a refusal before the load. It does not read the file: the analysis and the
 * file's length are enough.
 */
#include "tools/rasconv/commands/damage.h"

#include "sunraster/format.h"
#include "tools/rasconv/commands/check.h"
#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/readers/read_result.h"

// A kind not listed here counts as harmless, which silences its warning and lets --strict pass it.
bool DefectIsDamage(DefectKind kind) {
  switch (kind) {
    case DEFECT_HIGH_BITS_SET:
    case DEFECT_TRUNCATED:
    case DEFECT_CUT_OFF_ESCAPE:
    case DEFECT_RUN_OVERFLOW:
    case DEFECT_INDEX_BEYOND_MAP:
    case DEFECT_UNKNOWN_MAP_TYPE:
    case DEFECT_UNKNOWN_TYPE: return true;
    default: return false;
  }
}

bool AnalysisDamaged(const Analysis &a) {
  for (int k = 0; k < DEFECT_KINDS; k++)
    if (a.defects[k].found && DefectIsDamage(static_cast<DefectKind>(k))) return true;
  return false;
}

Outcome DamageRefusal(const Analysis &a, uint32_t size, uint64_t maxPixels, const char *file) {
  // Without a readable header or pixels the probe and load say why.
  bool header = !a.defects[DEFECT_NOT_SUN_RASTER].found && !a.defects[DEFECT_SHORT_HEADER].found &&
                !a.defects[DEFECT_UNSUPPORTED_DEPTH].found;
  if (!header || a.width == 0 || a.height == 0) return Done();
  // Added in 64 bits because the map length comes from the file: 32 + 0xFFFFFFF0 would wrap to 16
  // in 32 bits. A map said to reach past the file's end leaves 0 data bytes.
  uint64_t start = static_cast<uint64_t>(RAS_HEADER_SIZE) + a.mapLength;
  uint32_t dataBytes = size > start ? static_cast<uint32_t>(size - start) : 0;
  ReadOptions limits = {maxPixels, false};
  ReadResult r;
  if (!ReadCheckSize(&r, &limits, a.width, a.height, dataBytes, READ_RATIO_RLE))
    return FailedWith(CAUSE_TOO_LARGE, file, "%s", r.cause);
  const Defect &cut = a.defects[DEFECT_TRUNCATED];
  // The count is of missing rows: 3 of 10 passes and the load goes on, 10 of 10 leaves no whole
  // row and is refused.
  if (cut.found && cut.count >= a.height) {
    char line[DEFECT_LINE];
    DefectLine(a, DEFECT_TRUNCATED, line, sizeof line);
    return FailedWith(CAUSE_NO_PIXEL_DATA, file, "%s", line);
  }
  return Done();
}

void NameDamage(const Analysis &a, const char *file) {
  for (int k = 0; k < DEFECT_KINDS; k++) {
    DefectKind kind = static_cast<DefectKind>(k);
    if (!a.defects[k].found || !DefectIsDamage(kind)) continue;
    char line[DEFECT_LINE];
    DefectLine(a, kind, line, sizeof line);
    Warning(file, "%s", line);
  }
}
