/*
 * Drives the plugin's load call as a host would and records what came back. SetupFor derives the
 * summary and bitmap fields from the file's bytes, and RunLoad turns them into a request and makes
 * the call. During that call CollectRow gathers the rows through the request's user data.
 * Afterwards RunLoad adds the I/O log, the bitmap's state and the palette to the outcome.
 */
#include "support/load_host.h"

#include <string.h>
#include <windows.h>

#include "boundary/host.h"
#include "support/plugin.h"
#include "testkit/requests.h"

namespace {

struct Collector {
  // The pointers refer to RunLoad's arguments and locals, so a collector is valid only during that
  // one load.
  const LoadSetup *setup;
  const LoadRequest *request;
  uint32_t rowBytes;
  LoadOutcome *out;
};

int32_t SUNRAS_CALL CollectRow(FileSummary *summary, HostBitmap *bitmap, uint8_t *row, int32_t flags,
                               int32_t rowIndex, int32_t rowCount, uint32_t userData) {
  Collector *c = (Collector *)(uintptr_t)userData;
  LoadOutcome &o = *c->out;
  if (summary != c->request->fileSummary || bitmap != c->request->bitmap || rowCount != 1)
    o.argumentsRight = false;
  // Copies the bytes, so the outcome doesn't depend on the row buffer after the callback returns.
  o.rows.emplace_back(row, row + c->rowBytes);
  o.flags.push_back(flags);
  o.indices.push_back(rowIndex);
  // An onRow handler decides the result alone; stopAtRow and stopResult then have no effect.
  if (c->setup->onRow) return c->setup->onRow(rowIndex, row);
  return rowIndex == c->setup->stopAtRow ? c->setup->stopResult : 1;
}

// KernelSetPalette (ordinal 126) of the stand-in kernel: RunLoad marks the
// bitmap with a palette the loader can never produce (reserved byte not 0),
// so a palette still marked afterwards was not handed over by this load.
const uint8_t MARK[4] = {0x12, 0x34, 0x56, 0xEE};

void MarkPalette(HostBitmap *bitmap) {
  static Kernel::SetPaletteFn set = Kernel::Function<Kernel::SetPaletteFn>(MAKEINTRESOURCEA(126));
  set(bitmap, MARK, 1);
}

// Only colorCount, rowOrder and colorOrder may change.
bool OthersIntact(const HostBitmap &after, const LoadSetup &setup) {
  HostBitmap expect;
  // Filling every byte first lets the memcmp cover unnamed fields and padding too, since RunLoad
  // fills the real bitmap the same way.
  memset(&expect, 0xEE, sizeof expect);
  expect.height = setup.bitmapHeight;
  expect.bitsPerPixel = setup.bitmapDepth;
  expect.colorCount = after.colorCount;
  expect.rowOrder = after.rowOrder;
  expect.colorOrder = after.colorOrder;
  return memcmp(&expect, &after, sizeof after) == 0;
}

}  // namespace

FileSummary SummaryOf(const Bytes &file) {
  Bytes h = file;
  // Pads a truncated header with zeros, so the field reads below stay in bounds.
  h.resize(h.size() < 32 ? 32 : h.size());
  // Takes the low half of a big-endian 32-bit field: bytes 00 01 00 03 give 3, not 65539.
  auto low16 = [&](int field) { return (int32_t)(h[field + 2] << 8 | h[field + 3]); };
  FileSummary s;
  memset(&s, 0xEE, sizeof s);
  s.width = low16(4);
  s.height = low16(8);
  s.bitsPerPixel = low16(12);
  // Any type other than 2 counts as the standard format.
  s.format = low16(20) == 2 ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER;
  return s;
}

LoadSetup SetupFor(const Bytes &file, int32_t readBufferSize) {
  LoadSetup s;
  s.file = file;
  s.summary = SummaryOf(file);
  s.bitmapHeight = s.summary.height;
  s.bitmapDepth = s.summary.bitsPerPixel;
  s.readBufferSize = readBufferSize;
  return s;
}

LoadOutcome RunLoad(MemFs &fs, ThreadSettings &settings, const LoadSetup &setup, uint32_t rowBytes) {
  LoadOutcome out;
  fs.files["load.ras"] = setup.file;

  // The load gets a copy, so the caller's setup stays unchanged.
  FileSummary summary = setup.summary;
  HostBitmap bitmap;
  memset(&bitmap, 0xEE, sizeof bitmap);
  bitmap.height = setup.bitmapHeight;
  bitmap.bitsPerPixel = setup.bitmapDepth;
  bitmap.colorCount = HOST_COLOR_COUNT;
  bitmap.rowOrder = HOST_ROW_ORDER;
  bitmap.colorOrder = HOST_COLOR_ORDER;
  MarkPalette(&bitmap);

  // 0xEE: bytes the filter must not read.  The row callback's user data is
  // the collector, which points back at the request.
  LoadRequest request = LoadRequestFor("load.ras", setup.nullBitmap ? nullptr : &bitmap,
                                       setup.nullRowCallback ? nullptr : CollectRow, 0, setup.readBufferSize,
                                       setup.nullSummary ? nullptr : &summary,
                                       setup.nullSettings ? nullptr : &settings, 0xEE);
  Collector collector = {&setup, &request, rowBytes, &out};
  // Set only now because the collector and the request point at each other.
  request.userData = (uint32_t)(uintptr_t)&collector;

  fs.ResetLog();
  out.result = ThePlugin().load(&request);
  out.calls = fs.calls;

  out.bitmap = bitmap;
  out.bitmapOthersIntact = OthersIntact(bitmap, setup);
  uint8_t entries[256 * 4];
  int32_t n = Kernel::LastPalette(&bitmap, entries, 256);
  // A single entry equal to the mark means no handover, reported as -1 to keep it apart from a
  // count of 0.
  if (n == 1 && memcmp(entries, MARK, 4) == 0) n = -1;
  out.paletteCount = n;
  if (n > 0) out.palette.assign(entries, entries + n * 4);
  return out;
}

// Scripts the calls up to the first data read. With a 12-byte map, the read at 22 ends at 32 and
// the map at 44, so dataStart is 44. The pad test visits the file's end and must return to
// dataStart.
IoScript &IoScript::Prologue(int32_t fileSize, int32_t mapRead, bool padTest, int32_t dataStart) {
  Open().Seek(0, SEEK_FROM_END, fileSize).Seek(22, SEEK_FROM_START, 22).Read(10, 10);
  if (mapRead > 0) Read(mapRead, mapRead);
  if (padTest) Seek(0, SEEK_FROM_CURRENT, dataStart).Seek(0, SEEK_FROM_END, fileSize).Seek(dataStart, SEEK_FROM_START, dataStart);
  return Seek(0, SEEK_FROM_CURRENT, dataStart);
}
