/*
 * Analyses one raster file and reports the defects as text lines or as a JSON object written piece
 * by piece. AnalyseFile reads the whole file into memory, has it analysed and frees it;
 * CommandCheck then walks the defects in kind order and derives the exit status from their count.
 */
#include "tools/rasconv/check.h"

#include <stdlib.h>

#include "tools/rasconv/hostfile.h"
#include "tools/rasconv/json.h"
#include "tools/rasconv/messages.h"

bool AnalyseFile(const char *file, Analysis *analysis, uint32_t *error) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  *error = 0;
  if (!ReadWholeFile(file, &data, &size, error)) return false;
  AnalyseRaster(data, size, analysis);
  // The bytes are gone before the caller uses the analysis, so nothing in it may point into them.
  free(data);
  return true;
}

int CommandCheck(PluginHost *, const char *file, bool json) {
  Analysis a;
  uint32_t error = 0;
  if (!AnalyseFile(file, &a, &error)) {
    const char *cause = ImageCause(IMAGE_CANNOT_OPEN, error);
    if (json) {
      fputs("{\"file\":", stdout);
      PrintJsonString(stdout, file);
      fputs(",\"error\":", stdout);
      PrintJsonString(stdout, cause);
      fputs("}\n", stdout);
    }
    // With json the cause is reported twice, in the object on stdout and through Fail.
    return Fail(file, cause);
  }
  if (json) {
    fputs("{\"file\":", stdout);
    PrintJsonString(stdout, file);
    printf(",\"clean\":%s,\"defects\":[", a.defectCount == 0 ? "true" : "false");
  }
  bool first = true;
  for (int k = 0; k < DEFECT_KINDS; k++) {
    const Defect &d = a.defects[k];
    if (!d.found) continue;
    DefectKind kind = static_cast<DefectKind>(k);
    if (!json) {
      printf("%s: %s: %s\n", file, DefectName(kind), d.detail);
      continue;
    }
    // The comma goes before each object but the first, so skipped kinds leave no stray separator.
    printf("%s{\"defect\":\"%s\",\"detail\":", first ? "" : ",", DefectName(kind));
    PrintJsonString(stdout, d.detail);
    if (const char *unit = DefectCountUnit(kind))
      printf(",\"count\":%llu,\"unit\":\"%s\"", static_cast<unsigned long long>(d.count), unit);
    fputc('}', stdout);
    first = false;
  }
  if (json) fputs("]}\n", stdout);
  fflush(stdout);
  return a.defectCount == 0 ? 0 : 1;
}
