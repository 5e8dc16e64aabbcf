// A host for fltLoad: runs one load of in-memory file bytes through the real
// DLL and collects what the host sees (result, rows, flags, palette, bitmap
// members, the I/O calls).  Uses no test assertions, so any thread may call it.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "support/memfs.h"

struct LoadSetup {
  Bytes file;
  FileSummary summary;       // what the probe would make of the header (SetupFor)
  int32_t bitmapHeight = 0;  // HostBitmap.height
  int32_t bitmapDepth = 8;   // HostBitmap.bitsPerPixel
  int32_t readBufferSize = 4096;
  // The row callback's result: 1, except stopResult at row stopAtRow; onRow,
  // when set, decides instead.
  int32_t stopAtRow = -1;
  int32_t stopResult = 0;
  std::function<int32_t(int32_t rowIndex, const uint8_t *row)> onRow;
  // Request members to break on purpose.
  bool nullBitmap = false, nullRowCallback = false, nullSummary = false, nullSettings = false;
};

struct LoadOutcome {
  int32_t result = 0;
  std::vector<Bytes> rows;  // the row bytes of each callback (RunLoad's rowBytes)
  std::vector<int32_t> flags, indices;
  bool argumentsRight = true;  // summary, bitmap, row count 1 and userData on every call
  HostBitmap bitmap;           // as the load left it
  bool bitmapOthersIntact = true;  // bytes outside colorCount/rowOrder/colorOrder
  int32_t paletteCount = -1;   // entries handed over; -1 when KernelSetPalette was not called
  Bytes palette;               // paletteCount × 4 bytes: blue, green, red, reserved
  std::vector<IoCall> calls;   // the I/O calls of the load, in order
};

// Summary as the probe fills it from the header, bitmap height and depth
// equal to the file's.
LoadSetup SetupFor(const Bytes &file, int32_t readBufferSize = 4096);
FileSummary SummaryOf(const Bytes &file);

// Puts the file into `fs` as "load.ras" and loads it with `settings` (the
// caller's record, normally fs.Settings()).  Each row is captured as
// `rowBytes` bytes of the row buffer.
LoadOutcome RunLoad(MemFs &fs, ThreadSettings &settings, const LoadSetup &setup, uint32_t rowBytes);

// The initial values RunLoad gives the bitmap members the loader writes.
const int32_t HOST_COLOR_COUNT = 0x7777, HOST_ROW_ORDER = 0x5555, HOST_COLOR_ORDER = 0x6666;

// The expected I/O calls of a load, written as a script (handle known after
// the open): Script(h).Open().Seek(0, 2, 40)...Close().
struct IoScript {
  int32_t h;
  std::vector<IoCall> calls;
  explicit IoScript(int32_t handle) : h(handle) {}
  IoScript &Open() { return Add({IoCall::Open, OPEN_READ_ONLY, MODE_READ, 0, h, 0}); }
  IoScript &Seek(int32_t offset, int32_t origin, int32_t result) {
    return Add({IoCall::Seek, h, offset, origin, result, 0});
  }
  IoScript &Read(int32_t count, int32_t result) { return Add({IoCall::Read, h, count, 0, result, 0}); }
  IoScript &Close() { return Add({IoCall::Close, h, 0, 0, 0, 0}); }
  // The loader's reads up to its first pixel-data read: size, the fields at
  // 22, the map (when mapRead), the padding test (when padTest).
  IoScript &Prologue(int32_t fileSize, int32_t mapRead, bool padTest, int32_t dataStart);
  IoScript &Add(const IoCall &c) {
    calls.push_back(c);
    return *this;
  }
};
