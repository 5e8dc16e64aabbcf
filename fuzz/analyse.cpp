// The defect analyser on arbitrary bytes: it must read only inside them,
// what it reports must hang together, and every defect that depends on how
// the loader reads the file must agree with what the loader delivers.
#include <sanitizer/allocator_interface.h>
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
#include "tools/rasconv/analyse/analyse.h"

namespace {

void Require(bool ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "analyse: %s\n", what);
  abort();
}

// Loads stay small; larger images are left to the analyser alone.
const uint32_t ALLOCATION_LIMIT = 1u << 20;
const uint32_t MAX_HEIGHT = 0xFFFF;  // what the header's height field holds

// The rows one load delivered, each as long as the row buffer the loader
// handed over (its stride).
struct Delivery {
  uint32_t stride;  // 0 before the first row
  Bytes rows;
};

int32_t SUNRAS_CALL TakeRow(FileSummary *, HostBitmap *, uint8_t *row, int32_t, int32_t, int32_t,
                            uint32_t user) {
  Delivery *d = reinterpret_cast<Delivery *>(static_cast<uintptr_t>(user));
  // The native host allocates every block at exactly the size asked, so the
  // sanitizer's block size is the row buffer's length.
  Require(__sanitizer_get_ownership(row), "the row buffer is a block of its own");
  const uint32_t stride = static_cast<uint32_t>(__sanitizer_get_allocated_size(row));
  Require(d->stride == 0 || stride == d->stride, "every row buffer as long as the first");
  d->stride = stride;
  d->rows.insert(d->rows.end(), row, row + stride);
  return RESULT_SUCCESS;
}

// Probes and loads a file as a host does; false when either fails.  The
// palette's entry count (-1 for none) goes to *entries.
bool Deliver(const uint8_t *file, size_t size, Delivery *d, int32_t *entries) {
  NativeHost::Reset();
  LimitAllocations(ALLOCATION_LIMIT);
  NativeHost::PutFile("in.ras", file, size);
  int32_t handle = NativeHost::OpenDirect("in.ras");
  FileSummary summary;
  memset(&summary, 0, sizeof summary);
  InfoRequest info = ProbeRequest(handle, &summary, nullptr, 0);
  int32_t result = ProbeRaster(&info);
  NativeHost::CloseDirect(handle);
  if (result != RESULT_SUCCESS || summary.width <= 0 || summary.height <= 0) return false;
  // The harness's own work (the rows it keeps) stays within the fuzzing budget.
  uint32_t rowLength = 0;
  if (!UnpaddedRowLength(summary.bitsPerPixel, summary.width, &rowLength) ||
      (uint64_t)(rowLength + 1) * (uint64_t)summary.height > WorkBudget(ALLOCATION_LIMIT, size))
    return false;
  HostBitmap bitmap = BitmapFor(summary);
  d->stride = 0;
  d->rows.clear();
  LoadRequest request =
      LoadRequestFor("in.ras", &bitmap, TakeRow, (uint32_t)(uintptr_t)d, 4096, &summary, nullptr);
  if (LoadRaster(&request) != RESULT_SUCCESS) return false;
  *entries = NativeHost::LastPalette(&bitmap, nullptr, 0);
  return true;
}

// The file, its header and the analyser's verdict, with what the loader
// made of the file itself.
struct Case {
  const uint8_t *file;
  uint32_t dataStart;
  uint64_t bytes;  // of image data: from the data start to the end
  const Analysis *a;
  uint32_t unpadded, padded;
  Delivery delivered;
  int32_t entries;
};

uint64_t Count(const Case &c, DefectKind kind) {
  return c.a->defects[kind].found ? c.a->defects[kind].count : 0;
}
bool Found(const Case &c, DefectKind kind) { return c.a->defects[kind].found; }

// Pixels the loader delivers with an index beyond the palette it sets (a
// full one when it sets none).
uint64_t BeyondMap(const Case &c) {
  const uint32_t entries = c.entries > 0 ? static_cast<uint32_t>(c.entries) : 256;
  const int32_t depth = static_cast<int32_t>(c.a->depth);
  uint64_t beyond = 0;
  for (size_t at = 0; at < c.delivered.rows.size(); at += c.delivered.stride)
    for (uint32_t x = 0; x < c.a->width; x++)
      beyond += RowPixelIndex(&c.delivered.rows[at], depth, static_cast<int32_t>(x)) >= entries;
  return beyond;
}

// Rows other than byte-encoded ones are the data's own bytes, at the stride
// the loader settled on: the missing rows, the bytes after the image and
// whether the rows are unpadded all follow from that stride.
void CheckRows(const Case &c) {
  const uint32_t stride = c.delivered.stride;
  const uint64_t image = static_cast<uint64_t>(c.a->height) * stride;
  Require(stride == c.unpadded || stride == c.padded, "rows come at the unpadded or the padded length");
  Require(Found(c, DEFECT_UNPADDED_ROWS) == (stride != c.padded),
          "unpadded-rows says whether the loader takes the rows unpadded");
  const uint64_t filled = c.bytes < image ? c.bytes : image;
  Require(memcmp(c.delivered.rows.data(), c.file + c.dataStart, static_cast<size_t>(filled)) == 0,
          "the loader's rows are the data from the analyser's data start");
  Require(Count(c, DEFECT_TRUNCATED) == (c.bytes < image ? c.a->height - c.bytes / stride : 0),
          "truncated counts the rows the loader does not fill from the file");
  Require(Count(c, DEFECT_TRAILING_DATA) == (c.bytes > image ? c.bytes - image : 0),
          "trailing-data counts the bytes the loader's rows leave over");
  Require(!Found(c, DEFECT_RUN_OVERFLOW), "no run in rows that are not byte-encoded");
}

// How far the first `keep` bytes of byte-encoded data fill the image, as the
// loader delivers it with the height field set to `rows`: loads of the data
// followed by three bytes FF and by three bytes 01 first differ there, for
// those tails decode to FF or 01 bytes whatever token the data ends inside.
// -1 when they do not load (the image too large here).
int64_t Reach(const Case &c, uint64_t keep, uint32_t rows) {
  Delivery tail[2];
  for (int k = 0; k < 2; k++) {
    Bytes variant(c.file, c.file + c.dataStart + keep);
    variant.insert(variant.end(), 3, k == 0 ? 0xFF : 0x01);
    variant[10] = static_cast<uint8_t>(rows >> 8);
    variant[11] = static_cast<uint8_t>(rows);
    int32_t entries;
    if (!Deliver(variant.data(), variant.size(), &tail[k], &entries)) return -1;
    Require(tail[k].stride == c.delivered.stride, "a byte-encoded stride depends on nothing but width and depth");
  }
  const Bytes &a = tail[0].rows, &b = tail[1].rows;
  Require(a.size() == b.size(), "the same rows for both tails");
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) i++;
  return static_cast<int64_t>(i);
}

// Byte-encoded rows: the loader's own decoding shows how many rows the data
// fills, where the image ends in the data and how far its last run goes on.
void CheckRuns(const Case &c) {
  const uint32_t stride = c.delivered.stride;
  const uint64_t h = c.a->height, image = h * stride;
  Require(stride == c.padded, "byte-encoded rows come padded");
  // Room below the image for the longest run past its end and a byte more.
  const uint32_t rows = static_cast<uint32_t>(h + 256 / stride + 2);
  if (rows > MAX_HEIGHT) return;
  const int64_t all = Reach(c, c.bytes, rows);
  if (all < 0) return;
  if (static_cast<uint64_t>(all) < image) {
    if (Found(c, DEFECT_UNPADDED_ROWS))
      Require(!Found(c, DEFECT_TRUNCATED) && static_cast<uint64_t>(all) == h * c.unpadded,
              "unpadded-rows: the data fills exactly height unpadded rows");
    else
      Require(Count(c, DEFECT_TRUNCATED) == h - static_cast<uint64_t>(all) / stride,
              "truncated counts the rows the loader does not fill from the data");
    Require(!Found(c, DEFECT_TRAILING_DATA) && !Found(c, DEFECT_RUN_OVERFLOW),
            "a short image has neither trailing data nor a run past its end");
    return;
  }
  Require(!Found(c, DEFECT_TRUNCATED) && !Found(c, DEFECT_UNPADDED_ROWS), "a full image misses no row");
  // trailing-data names the bytes the image does not need: all that the
  // loader needs for the image come before them, the last of them too.
  const uint64_t needed = c.bytes - Count(c, DEFECT_TRAILING_DATA);
  const int64_t reach = needed == c.bytes ? all : Reach(c, needed, rows);
  const int64_t short1 = needed == 0 ? 0 : Reach(c, needed - 1, rows);
  if (reach < 0 || short1 < 0) return;
  Require(static_cast<uint64_t>(reach) >= image, "the bytes before trailing-data fill the image");
  Require(static_cast<uint64_t>(short1) < image, "trailing-data counts no byte that the image needs");
  Require(Count(c, DEFECT_RUN_OVERFLOW) == static_cast<uint64_t>(reach) - image,
          "run-overflow counts what the last run decodes past the image");
}

// The pad byte's place counted afresh over every pixel delivered: last when
// the first bytes differ and the last ones do not.
bool PadLastOfRows(const Bytes &rows) {
  bool firstVaries = false, lastVaries = false;
  for (size_t i = 4; i + 4 <= rows.size(); i += 4) {
    firstVaries = firstVaries || rows[i] != rows[0];
    lastVaries = lastVaries || rows[i + 3] != rows[3];
  }
  return firstVaries && !lastVaries;
}

// Against the loader itself: every defect that depends on how it reads.
// A file without pixels is refused before anything is loaded, so it is not
// loaded here; a field with a high half is read by its low half.
void CheckAgainstLoader(const uint8_t *file, size_t size, const Analysis &a) {
  if (a.defects[DEFECT_NO_PIXELS].found || a.mapCutOff) return;
  Case c;
  c.file = file;
  c.dataStart = RAS_HEADER_SIZE + a.mapLength;
  c.bytes = size - c.dataStart;
  c.a = &a;
  if (!UnpaddedRowLength(static_cast<int32_t>(a.depth), static_cast<int32_t>(a.width), &c.unpadded) ||
      !PadToEven(c.unpadded, &c.padded) ||
      static_cast<uint64_t>(c.padded + 1) * a.height > ALLOCATION_LIMIT)
    return;
  if (!Deliver(file, size, &c.delivered, &c.entries)) return;
  Require(c.delivered.rows.size() == static_cast<uint64_t>(a.height) * c.delivered.stride,
          "the loader delivers every row");
  const bool indexed = a.depth <= 8;
  Require(Count(c, DEFECT_INDEX_BEYOND_MAP) == (indexed ? BeyondMap(c) : 0),
          "index-beyond-map counts what the loader delivers");
  if (a.type == RT_BYTE_ENCODED) CheckRuns(c);
  else CheckRows(c);
  // Rows the loader makes up (zero) count for nothing in the analysis.
  if (a.depth == 32 && !Found(c, DEFECT_TRUNCATED))
    Require(a.padLastByData == PadLastOfRows(c.delivered.rows) &&
                a.defects[DEFECT_PAD_LAST].found == a.padLastByData,
            "pad-last says whether the pixels delivered put the pad byte last");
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
  if (headerless) return 0;
  Require(a.width == (uint32_t)(data[6] << 8 | data[7]) && a.depth == (uint32_t)(data[14] << 8 | data[15]),
          "the header is read as the loader reads it");
  bool high = false;
  for (int field : {4, 8, 12, 20, 24, 28}) high = high || data[field] || data[field + 1];
  Require(a.defects[DEFECT_HIGH_BITS_SET].found == high,
          "high-bits-set says whether a field the loader reads by its low half has a high half");
  const bool noPixels = a.width == 0 || a.height == 0;
  Require(a.defects[DEFECT_NO_PIXELS].found == noPixels, "no-pixels says whether width or height is 0");
  // The loader refuses such a file: nothing in its data is read.
  Require(!noPixels || !(a.defects[DEFECT_TRUNCATED].found || a.defects[DEFECT_TRAILING_DATA].found ||
                         a.defects[DEFECT_LENGTH_MISMATCH].found || a.defects[DEFECT_INDEX_BEYOND_MAP].found),
          "a file without pixels has no defects of its data");
  // Rows and bytes cannot be missing or extra at once.
  Require(!(a.defects[DEFECT_TRUNCATED].found && a.defects[DEFECT_TRAILING_DATA].found),
          "truncated and trailing at once");
  Require(!a.defects[DEFECT_TRUNCATED].found || a.defects[DEFECT_TRUNCATED].count <= a.height,
          "no more rows missing than the image has");
  Require(!(a.defects[DEFECT_RUN_OVERFLOW].found && a.defects[DEFECT_TRUNCATED].found),
          "a run past the end of a short image");
  if (!a.defects[DEFECT_UNSUPPORTED_DEPTH].found) CheckAgainstLoader(data, size, a);
  return 0;
}
