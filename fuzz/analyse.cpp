// The defect analyser on arbitrary bytes: it must read only inside them, and
// what it reports must hang together.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/check.h"
#include "fuzz/native_host.h"
#include "fuzz/targets.h"
#include "sunraster/format.h"
#include "sunraster/load.h"
#include "sunraster/probe.h"
#include "testkit/requests.h"
#include "tools/rasconv/analyse.h"

namespace {

void Require(bool ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "analyse: %s\n", what);
  abort();
}

// Loads stay small (standard rows are streamed, so the image itself is
// bounded too); larger images are left to the analyser alone.
const uint32_t ALLOCATION_LIMIT = 1u << 20;

struct Delivered {
  uint32_t width, depth, entries;
  uint64_t beyond;
};

int32_t SUNRAS_CALL CountBeyond(FileSummary *, HostBitmap *, uint8_t *row, int32_t, int32_t, int32_t,
                                uint32_t user) {
  Delivered *d = reinterpret_cast<Delivered *>(static_cast<uintptr_t>(user));
  for (uint32_t x = 0; x < d->width; x++) {
    uint32_t index = d->depth == 8 ? row[x]
                     : d->depth == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                     : (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (index >= d->entries) d->beyond++;
  }
  return RESULT_SUCCESS;
}

// The pixels the loader delivers that lie beyond the palette it sets (a full
// one when it sets none); -1 when the file does not load here.
int64_t LoaderBeyond(const uint8_t *file, size_t size) {
  NativeHost::Reset();
  LimitAllocations(ALLOCATION_LIMIT);
  NativeHost::PutFile("in.ras", file, size);
  int32_t handle = NativeHost::OpenDirect("in.ras");
  FileSummary summary;
  memset(&summary, 0, sizeof summary);
  InfoRequest info = ProbeRequest(handle, &summary, nullptr, 0);
  int32_t result = ProbeRaster(&info);
  NativeHost::CloseDirect(handle);
  if (result != RESULT_SUCCESS || summary.bitsPerPixel > 8 || summary.width <= 0 || summary.height <= 0)
    return -1;
  uint32_t rowLength = 0;
  if (!UnpaddedRowLength(summary.bitsPerPixel, summary.width, &rowLength) ||
      (uint64_t)(rowLength + 1) * (uint64_t)summary.height > WorkBudget(ALLOCATION_LIMIT, size))
    return -1;
  HostBitmap bitmap = BitmapFor(summary);
  Delivered d = {(uint32_t)summary.width, (uint32_t)summary.bitsPerPixel, 0, 0};
  LoadRequest request =
      LoadRequestFor("in.ras", &bitmap, CountBeyond, (uint32_t)(uintptr_t)&d, 4096, &summary, nullptr);
  // The palette is set before the first row: take its size then.
  uint8_t entries[256 * 4];
  d.entries = 256;
  NativeHost::FailAllocation(0);
  result = LoadRaster(&request);  // a first pass learns the palette...
  if (result != RESULT_SUCCESS) return -1;
  int32_t n = NativeHost::LastPalette(&bitmap, entries, 256);
  d.entries = n > 0 ? (uint32_t)n : 256;
  d.beyond = 0;
  result = LoadRaster(&request);  // ...the second counts against it
  return result == RESULT_SUCCESS ? (int64_t)d.beyond : -1;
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
  // Against the loader itself: the pixels beyond the map are the ones it delivers.
  int64_t delivered = LoaderBeyond(data, size);
  if (delivered >= 0) {
    const Defect &d = a.defects[DEFECT_INDEX_BEYOND_MAP];
    Require((uint64_t)delivered == (d.found ? d.count : 0), "index-beyond-map counts what the loader delivers");
  }
  return 0;
}
