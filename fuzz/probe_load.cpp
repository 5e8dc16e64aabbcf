// Probe, then load the same bytes, as a host calls the filter.  Six option
// bytes come first and the file follows:
//   0  readBufferSize (a table of sizes, a few of them not positive)
//   1  bitmap height (mostly the probed height; off by one, 0, extremes)
//   2  bitmap depth (mostly the probed depth; every valid one, invalid ones)
//   3  row callback: the row (1-7, 0 never) at which it stops, and its result
//   4  faults: an allocation or an I/O call that fails, a read that
//      reports more than asked or -1 after delivering half
//   5  FileSummary members replaced by values a careless host might leave
#include <string.h>

#include <vector>

#include "boundary/host.h"
#include "fuzz/check.h"
#include "fuzz/native_host.h"
#include "fuzz/paths.h"
#include "fuzz/targets.h"
#include "testkit/requests.h"
#include "testkit/tokens.h"
#include "sunraster/format.h"
#include "sunraster/load.h"
#include "sunraster/probe.h"

namespace {

std::vector<uint8_t> trace;  // the rows delivered, the palette, the result

// Work within one input stays small: larger buffers fail as a host out of
// memory would, and the callback stops a load that delivers more rows.
// These are the full limits; fuzzing keeps below them (fuzz/check.h).
const uint32_t ALLOCATION_LIMIT = 1u << 20;
const uint64_t ROW_BYTES_BUDGET = 128u << 10;  // each row counts 32 bytes more
// and each read of the file this many: a small read buffer makes one read of
// every few bytes, and then the reads take the time.
const uint64_t READ_BYTES = 64;
// While fuzzing, a row of the file takes at most this many reads.
const uint32_t ROW_READS = 16;
const int32_t BUDGET_STOP = 0x5EED;

const int32_t BUFFER_SIZES[16] = {4096, 1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 32, 64, 100, 512, 32768};
const int32_t ODD_BUFFER_SIZES[4] = {0, -1, 0x7FFFFFFF, INT32_MIN};
const int32_t ODD_HEIGHTS[8] = {-1, 0x7FFFFFFF, 1, 65535, INT32_MIN, 2, 65536, -65535};
const int32_t DEPTHS[16] = {1, 4, 8, 16, 24, 32, 0, 2, 9, -8, 64, 0x7FFFFFFF, 1, 8, 24, 32};
const int32_t STOP_RESULTS[4] = {0, 2, -5, 0x7FFFFFFF};

// What the loader must deliver, worked out from the file bytes the slow and
// obvious way: the data starts behind the whole map whatever its type; the
// rows of an uncompressed file are unpadded exactly when the data is height
// rows of the unpadded length; bytes past the file's end, or past the end of
// the decoded stream, are zero; decoded output beyond the image buffer
// ((bitmap height + 1) rows) is dropped, and so is an escape cut off by the
// end of the data.
struct Model {
  bool valid;  // the summary has a row length
  uint32_t type, mapType, mapLength, dataStart, stride, rows;
  std::vector<uint8_t> image;  // byte-encoded files: the image buffer as decoded

  void Build(const uint8_t *file, size_t size, const FileSummary &s, int32_t bitmapHeight) {
    valid = false;
    // Header bytes the file lacks are zero: the loader reads none, or a read
    // that reports more than it delivered leaves zeros.
    uint8_t header[RAS_HEADER_SIZE] = {0};
    memcpy(header, file, size < RAS_HEADER_SIZE ? size : RAS_HEADER_SIZE);
    type = HeaderLow16(header, 20);
    mapType = HeaderLow16(header, 24);
    mapLength = HeaderLow16(header, 28);
    dataStart = RAS_HEADER_SIZE + mapLength;
    if (!UnpaddedRowLength(s.bitsPerPixel, s.width, &stride)) return;
    uint64_t fileRows = s.height > 0 ? (uint64_t)s.height : 0;
    uint64_t bitmapRows = bitmapHeight > 0 ? (uint64_t)bitmapHeight : 0;
    bool unpadded = type != RT_BYTE_ENCODED && dataStart <= size &&
                    RowsUnpadded(size - dataStart, (uint32_t)fileRows, stride);
    if (!unpadded) stride = (stride + 1) & ~1u;
    rows = (uint32_t)(fileRows < bitmapRows ? fileRows : bitmapRows);
    valid = true;
    if (type != RT_BYTE_ENCODED || (bitmapRows + 1) * stride > NativeHost::AllocationLimit()) return;
    image.assign((size_t)((bitmapRows + 1) * stride), 0);
    Bytes decoded;  // the whole tokens; one cut off by the end gives nothing
    if (dataStart < size) DecodeTokens(file + dataStart, size - dataStart, &decoded);
    size_t keep = decoded.size() < image.size() ? decoded.size() : image.size();
    if (keep) memcpy(image.data(), decoded.data(), keep);
  }

  // Row r as the host must see it.
  void Row(const uint8_t *file, size_t size, uint32_t r, std::vector<uint8_t> *row) const {
    row->assign(stride, 0);
    if (stride == 0) return;
    if (type == RT_BYTE_ENCODED) {
      memcpy(row->data(), image.data() + (size_t)r * stride, stride);
      return;
    }
    uint64_t at = dataStart + (uint64_t)r * stride;
    if (at < size) memcpy(row->data(), file + at, (size_t)(size - at < stride ? size - at : stride));
  }

  // Entries of the palette the file gives (4 bytes each); the entry count.
  uint32_t Palette(const uint8_t *file, size_t size, int32_t depth, uint8_t *entries) const {
    if (mapType == RMT_EQUAL_RGB && mapLength != 0) {
      if (dataStart > size) return 0;  // the map read comes up short
      uint32_t plane = mapLength / 3, n = plane < 256 ? plane : 256;
      const uint8_t *map = file + RAS_HEADER_SIZE;
      for (uint32_t i = 0; i < n; i++) {
        uint8_t e[4] = {map[2 * plane + i], map[plane + i], map[i], 0};
        memcpy(entries + 4 * i, e, 4);
      }
      return n;
    }
    if (depth == 1) {
      memcpy(entries, "\xFF\xFF\xFF\0\0\0\0\0", 8);
      return 2;
    }
    if (depth == 8) {
      for (uint32_t i = 0; i < 256; i++) {
        uint8_t e[4] = {(uint8_t)i, (uint8_t)i, (uint8_t)i, 0};
        memcpy(entries + 4 * i, e, 4);
      }
      return 256;
    }
    return 0;
  }
};

struct Load {
  const LoadRequest *request;
  const uint8_t *file;
  size_t fileSize;
  Model model;
  bool checkContent;   // no I/O fault spoils the bytes
  int32_t stopRow;     // -1: never
  int32_t stopResult;
  int64_t lastRow;     // the row that carries ROW_LAST
  uint32_t readLength; // bytes of each row the callback reads
  bool lengthKnown;
  int32_t rows;        // delivered so far
  uint64_t rowBytes, rowBudget;
  bool overBudget;     // the callback stopped the load for the budget
  std::vector<uint8_t> expected;
};
Load *current;

int32_t SUNRAS_CALL OnRow(FileSummary *summary, HostBitmap *bitmap, uint8_t *row, int32_t flags,
                          int32_t rowIndex, int32_t rowCount, uint32_t userData) {
  Load &l = *current;
  FUZZ_CHECK(summary == l.request->fileSummary);
  FUZZ_CHECK(bitmap == l.request->bitmap);
  FUZZ_CHECK(userData == l.request->userData);
  FUZZ_CHECK(rowCount == 1);
  FUZZ_CHECK(rowIndex == l.rows);  // top row first, one after another
  FUZZ_CHECK(rowIndex < summary->height);
  FUZZ_CHECK(row != nullptr);
  // A row can only be delivered when its length could be computed.
  FUZZ_CHECK(l.lengthKnown && l.model.valid);
  FUZZ_CHECK((flags & ROW_ALWAYS) == ROW_ALWAYS);
  FUZZ_CHECK(((flags & ROW_FIRST) != 0) == (rowIndex == 0));
  FUZZ_CHECK(((flags & ROW_LAST) != 0) == (rowIndex == l.lastRow));
  FUZZ_CHECK((flags & ~(ROW_ALWAYS | ROW_FIRST | ROW_LAST)) == 0);
  Sink(row, l.readLength);
  TraceBytes(&trace, row, l.readLength);
  if (l.checkContent) {
    l.model.Row(l.file, l.fileSize, (uint32_t)rowIndex, &l.expected);
    FUZZ_CHECK(l.expected.empty() || memcmp(row, l.expected.data(), l.expected.size()) == 0);
  }
  l.rows++;
  l.rowBytes += l.readLength + 32;
  if (rowIndex == l.stopRow) return l.stopResult;
  l.overBudget = l.rowBytes + READ_BYTES * (uint64_t)NativeHost::Reads() > l.rowBudget;
  if (l.overBudget) return BUDGET_STOP;
  return 1;
}

void Tamper(FileSummary *s, uint8_t sel) {
  if (sel < 0xE0) return;
  switch (sel & 15) {
    case 0: s->width = 0x7FFFFFFF; break;
    case 1: s->height = 0x7FFFFFFF; break;
    case 2: s->width = -1; break;
    case 3: s->height = -1; break;
    case 4: s->width = INT32_MIN; break;
    case 5: s->height = INT32_MIN; break;
    case 6: s->width = s->height = 65535; s->bitsPerPixel = 32; break;
    case 7: s->format = 0; break;
    case 8: s->format = 56; break;
    case 9: s->format = s->format == FORMAT_SUN_RASTER ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER; break;
    case 10: s->bitsPerPixel = 0x7FFFFFFF; break;
    case 11: s->bitsPerPixel = -1; break;
    case 12: s->bitsPerPixel = 16; break;
    case 13: s->width = 0; break;
    case 14: s->height = 0; break;
    default: s->width = 0x40000000; s->bitsPerPixel = 32; break;
  }
}

void SetFaults(uint8_t sel) {
  NativeHost::Faults &f = NativeHost::IoFaults();
  switch (sel >> 4) {
    case 8: NativeHost::FailAllocation(1); break;
    case 9: NativeHost::FailAllocation(2); break;
    case 10: NativeHost::FailAllocation(3); break;
    case 11: f.failOpen = true; break;
    case 12: f.shortReadAt = 1 + (sel & 3); break;
    case 13: f.failReadAt = 1 + (sel & 3); break;
    case 14: f.overReadAt = 1 + (sel & 7); break;
    case 15: f.failReadMidwayAt = 1 + (sel & 7); break;
    default: break;
  }
}

void ProbeLoadOnce(const uint8_t *data, size_t size) {
  Input in{data, size};
  uint8_t bufferSel = in.Byte(), heightSel = in.Byte(), depthSel = in.Byte();
  uint8_t stopSel = in.Byte(), faultSel = in.Byte(), summarySel = in.Byte();
  const uint8_t *file = in.data;
  size_t fileSize = in.size;

  NativeHost::Reset();
  LimitAllocations(ALLOCATION_LIMIT);
  NativeHost::PutFile("in.ras", file, fileSize);

  // The probe, on the host's own handle.
  int32_t handle = NativeHost::OpenDirect("in.ras");
  FileSummary summary, untouched;
  memset(&summary, 0x5A, sizeof summary);
  untouched = summary;
  InfoRequest info = ProbeRequest(handle, &summary, nullptr);
  int32_t result = ProbeRaster(&info);
  FUZZ_CHECK(NativeHost::IsOpen(handle));  // the probe never closes the host's handle
  NativeHost::CloseDirect(handle);
  CheckClean("the probe");
  if (fileSize < RAS_PROBE_SIZE) FUZZ_CHECK(result == RESULT_READ_FAILED);
  if (result != RESULT_SUCCESS) {
    FUZZ_CHECK(result == RESULT_READ_FAILED || result == RESULT_BAD_FORMAT);
    FUZZ_CHECK(memcmp(&summary, &untouched, sizeof summary) == 0);
    return;
  }
  int32_t width = summary.width, height = summary.height, depth = summary.bitsPerPixel;
  FUZZ_CHECK(width == (int32_t)HeaderLow16(file, 4) && height == (int32_t)HeaderLow16(file, 8) &&
             depth == (int32_t)HeaderLow16(file, 12));
  uint32_t type = HeaderLow16(file, 20);
  FUZZ_CHECK(summary.format == (type == RT_BYTE_ENCODED ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER));
  FUZZ_CHECK(summary.highBitDepth == (depth > 8 ? 1 : 0));
  // Rows rounded to 32-bit words; a size past 31 bits reads as the largest.
  uint64_t imageSize = (((uint64_t)width * (uint64_t)depth + 31) / 32) * 4 * (uint64_t)height;
  FUZZ_CHECK(summary.imageSize == (int32_t)(imageSize > 0x7FFFFFFF ? 0x7FFFFFFF : imageSize));
  const char *name = type == RT_BYTE_ENCODED ? "Run Length" : type == RT_FORMAT_TIFF ? "Embedded TIFF"
                     : type == RT_FORMAT_IFF ? "Embedded IFF" : "None";
  size_t nameSize = strlen(name) + 1;
  FUZZ_CHECK(memcmp(summary.compressionName, name, nameSize) == 0);
  FUZZ_CHECK(memcmp(summary.compressionName + nameSize, untouched.compressionName + nameSize,
                    sizeof summary.compressionName - nameSize) == 0);
  FUZZ_CHECK(memcmp(summary.reserved0, untouched.reserved0, sizeof summary.reserved0) == 0 &&
             memcmp(summary.reserved8, untouched.reserved8, sizeof summary.reserved8) == 0 &&
             memcmp(summary.reserved36, untouched.reserved36, sizeof summary.reserved36) == 0);

  // The load, with the summary as the probe left it or as a host spoilt it.
  Tamper(&summary, summarySel);
  HostBitmap bitmap;
  memset(&bitmap, 0x33, sizeof bitmap);
  bitmap.colorCount = 0x1234;
  if (heightSel < 0xC0) bitmap.height = summary.height;
  else if (heightSel < 0xD0) bitmap.height = (int32_t)((uint32_t)summary.height + 1);
  else if (heightSel < 0xE0) bitmap.height = (int32_t)((uint32_t)summary.height - 1);
  else if (heightSel < 0xF0) bitmap.height = 0;
  else bitmap.height = ODD_HEIGHTS[heightSel & 7];
  bitmap.bitsPerPixel = depthSel < 0xC0 ? summary.bitsPerPixel : DEPTHS[depthSel & 15];
  int32_t bitmapDepth = bitmap.bitsPerPixel;

  int32_t readBufferSize = bufferSel < 0xF0 ? BUFFER_SIZES[bufferSel & 15] : ODD_BUFFER_SIZES[bufferSel & 3];
  uint32_t length = 0;
  const bool lengthKnown = UnpaddedRowLength(summary.bitsPerPixel, summary.width, &length);
  if (length <= NativeHost::AllocationLimit()) readBufferSize = FewReads(readBufferSize, length, ROW_READS);
  LoadRequest request = LoadRequestFor("in.ras", &bitmap, OnRow, 0xC0FFEE, readBufferSize, &summary, nullptr, 0xEE);

  Load load{};
  load.request = &request;
  load.file = file;
  load.fileSize = fileSize;
  load.rowBudget = WorkBudget(ROW_BYTES_BUDGET, size);
  load.model.Build(file, fileSize, summary, bitmap.height);
  // ROW_LAST goes with the bitmap's last row; when the two heights differ,
  // rows stop at the smaller one and the last row delivered carries it.
  load.lastRow = bitmap.height == summary.height ? (int64_t)bitmap.height - 1 : (int64_t)load.model.rows - 1;
  load.checkContent = (faultSel >> 4) < 11;
  load.stopRow = (stopSel & 7) - 1;
  load.stopResult = STOP_RESULTS[(stopSel >> 3) & 3];
  load.lengthKnown = lengthKnown;
  load.readLength = length;
  current = &load;
  SetFaults(faultSel);

  result = LoadRaster(&request);
  current = nullptr;
  TraceBytes(&trace, &result, sizeof result);
  CheckClean("the load");

  bool validBitmapDepth = bitmapDepth == 1 || bitmapDepth == 4 || bitmapDepth == 8 ||
                          bitmapDepth == 16 || bitmapDepth == 24 || bitmapDepth == 32;
  if (!validBitmapDepth) FUZZ_CHECK(result == RESULT_BAD_BITS_PER_PIXEL);
  else if (summary.format != FORMAT_SUN_RASTER && summary.format != FORMAT_SUN_RASTER_RLE)
    FUZZ_CHECK(result == RESULT_BAD_FORMAT);
  if (load.stopRow >= 0 && load.rows == load.stopRow + 1) FUZZ_CHECK(result == load.stopResult);
  else if (load.overBudget) FUZZ_CHECK(result == BUDGET_STOP);
  else if (load.rows > 0) {
    // Every row was taken: the load either finished or was refused late.
    FUZZ_CHECK(result == RESULT_SUCCESS || result == RESULT_NO_MEMORY);
  }
  if (result == RESULT_SUCCESS) {
    // All rows, or the smaller height when bitmap and summary disagree.
    FUZZ_CHECK(load.model.valid && (uint32_t)load.rows == load.model.rows);
    FUZZ_CHECK(bitmap.rowOrder == 1);
    FUZZ_CHECK(bitmap.colorOrder == (load.model.type == RT_FORMAT_RGB ? 0 : 1));
  } else {
    FUZZ_CHECK(result == RESULT_NO_MEMORY || result == RESULT_READ_FAILED ||
               result == RESULT_BAD_FORMAT || result == RESULT_OPEN_FAILED ||
               result == RESULT_BAD_BITS_PER_PIXEL || result == load.stopResult ||
               result == BUDGET_STOP);
  }
  // A palette handed over is the one the bitmap counts.
  uint8_t entries[256 * 4];
  int32_t count = NativeHost::LastPalette(&bitmap, entries, 256);
  uint8_t want[256 * 4];
  uint32_t wantCount = load.model.valid ? load.model.Palette(file, fileSize, summary.bitsPerPixel, want) : 0;
  if (count >= 0) {
    FUZZ_CHECK(NativeHost::PaletteCalls() == 1);
    FUZZ_CHECK(bitmap.colorCount == count);
    if (load.checkContent) {
      FUZZ_CHECK((uint32_t)count == wantCount);
      FUZZ_CHECK(memcmp(entries, want, (size_t)count * 4) == 0);
    }
  } else {
    FUZZ_CHECK(bitmap.colorCount == 0x1234);
    if (result == RESULT_SUCCESS) FUZZ_CHECK(wantCount == 0);
  }
}

}  // namespace

int FuzzProbeLoad(const uint8_t *data, size_t size) {
  OnBothPaths(ProbeLoadOnce, data, size, &trace);
  return 0;
}
