/*
 * Reads one file whole, analyses its bytes in memory and prints the defects found on standard
 * output, as text lines or one JSON object. The report and the outcome both come from the finished
 * analysis, without going back to the file. DefectLine holds the wording of the text form, and
 * ShortFileFailure reuses it to build a failure for other commands.
 */
#include "tools/rasconv/commands/check.h"

#include <stdio.h>
#include <stdlib.h>

#include "sunraster/format.h"
#include "tools/rasconv/commands/commands.h"
#include "tools/rasconv/run/json.h"
#include "tools/rasconv/run/text_out.h"
#include "tools/rasconv/host/whole_file.h"

namespace {

void PrintDefectJson(DefectKind kind, const Defect &d, bool first) {
  TextPrint(stdout, "%s{\"defect\":\"%s\",\"detail\":", first ? "" : ",", DefectName(kind));
  PrintJsonString(stdout, d.detail);
  if (const char *unit = DefectCountUnit(kind))
    TextPrint(stdout, ",\"count\":%llu,\"unit\":\"%s\"", static_cast<unsigned long long>(d.count), unit);
  TextPrint(stdout, "}");
}

void PrintDefects(const char *file, const Analysis &a, bool json) {
  if (json) {
    TextPrint(stdout, "{\"file\":");
    PrintJsonString(stdout, file);
    TextPrint(stdout, ",\"clean\":%s,\"defects\":[", a.defectCount == 0 ? "true" : "false");
  }
  // Cleared only after a defect is printed, so kinds skipped before it leave no stray comma.
  bool first = true;
  for (int k = 0; k < DEFECT_KINDS; k++) {
    const Defect &d = a.defects[k];
    if (!d.found) continue;
    DefectKind kind = static_cast<DefectKind>(k);
    if (json) PrintDefectJson(kind, d, first);
    else {
      char line[DEFECT_LINE];
      DefectLine(a, kind, line, sizeof line);
      TextPrint(stdout, "%s: %s\n", file, line);
    }
    first = false;
  }
  // A file without defects still gets its object, with an empty array; the text form prints
  // nothing for it.
  if (json) TextPrint(stdout, "]}\n");
  fflush(stdout);
}

}  // namespace

void DefectLine(const Analysis &a, DefectKind kind, char *text, size_t size) {
  snprintf(text, size, "%s: %s", DefectName(kind), a.defects[kind].detail);
}

bool ShortFileFailure(const Analysis &a, uint32_t size, const char *file, Outcome *failure) {
  if (size >= RAS_HEADER_SIZE) return false;
  // Tried in this order: when both defects are found, the first names the failure.
  static const DefectKind SAID[] = {DEFECT_NOT_SUN_RASTER, DEFECT_SHORT_HEADER};
  for (DefectKind kind : SAID) {
    if (!a.defects[kind].found) continue;
    char line[DEFECT_LINE];
    DefectLine(a, kind, line, sizeof line);
    *failure = FailedWith(CAUSE_UNREADABLE, file, "%s", line);
    return true;
  }
  return false;
}

// The bytes are freed before returning, so callers get the analysis alone; after a failed read
// *analysis is left unset.
bool AnalyseFile(HostFiles *files, const char *file, Analysis *analysis, uint32_t *error) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  if (!ReadWholeFile(files, file, &data, &size, error)) return false;
  AnalyseRaster(data, size, analysis);
  free(data);
  return true;
}

Outcome CommandCheck(PluginHost *host, const char *in, const char *, const CommandOptions *o) {
  Analysis a;
  uint32_t error = 0;
  if (!AnalyseFile(&host->files, in, &a, &error)) {
    Outcome failed = Failed(CAUSE_CANNOT_OPEN, in, error);
    if (o->json) PrintJsonFailure(in, failed);
    return failed;
  }
  // Comes before the printing and the count, so that the report and the outcome rest on the same
  // pad choice.
  AnalysisTakePad(&a, o->pad);
  PrintDefects(in, a, o->json);
  return a.defectCount == 0 ? Done() : Failed(CAUSE_DEFECTS_FOUND, in);
}
