// The defect analyser on arbitrary bytes: it must read only inside them, and
// what it reports must hang together.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/targets.h"
#include "tools/rasconv/analyse.h"

namespace {

void Require(bool ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "analyse: %s\n", what);
  abort();
}

}  // namespace

int FuzzAnalyse(const uint8_t *data, size_t size) {
  // An exact-size copy, so that ASan sees any read past the end.
  uint8_t *file = static_cast<uint8_t *>(malloc(size ? size : 1));
  if (!file) return 0;
  if (size) memcpy(file, data, size);
  Analysis a;
  AnalyseRaster(file, static_cast<uint32_t>(size), &a);
  free(file);

  uint32_t found = 0;
  for (int k = 0; k < DEFECT_KINDS; k++) {
    const Defect &d = a.defects[k];
    if (!d.found) continue;
    found++;
    Require(memchr(d.detail, 0, sizeof d.detail) && d.detail[0], "every defect has a detail");
    Require(DefectCountUnit(static_cast<DefectKind>(k)) || d.count == 0, "only counting defects count");
  }
  Require(found == a.defectCount, "defectCount counts the defects found");
  const bool headerless = a.defects[DEFECT_NOT_SUN_RASTER].found || a.defects[DEFECT_SHORT_HEADER].found;
  Require(!headerless || a.defectCount == 1, "a file without a header has no other defect");
  if (!headerless && size >= 32) {
    Require(a.width == (uint32_t)(data[6] << 8 | data[7]) && a.depth == (uint32_t)(data[14] << 8 | data[15]),
            "the header is read as the loader reads it");
  }
  // Rows and bytes cannot be missing or extra at once.
  Require(!(a.defects[DEFECT_TRUNCATED].found && a.defects[DEFECT_TRAILING_DATA].found),
          "truncated and trailing at once");
  Require(!a.defects[DEFECT_TRUNCATED].found || a.defects[DEFECT_TRUNCATED].count <= a.height,
          "no more rows missing than the image has");
  Require(!(a.defects[DEFECT_RUN_OVERFLOW].found && a.defects[DEFECT_TRUNCATED].found),
          "a run past the end of a short image");
  return 0;
}
