/*
 * Plays the host's side of a save and keeps one ordered list of what happened. SetImage prepares
 * the rows and palette, Request ties the thunks and the source bitmap together, and Save calls the
 * DLL, which calls back into OnBegin, OnRow and OnEnd. File calls join the same list only if the
 * request uses the record from WrapIo. Nothing here clears the list, so a second save on the same
 * host adds to the first one's events and call counts.
 */
#include "support/save_host.h"

#include <stddef.h>
#include <string.h>

#include "support/plugin.h"
#include "testkit/requests.h"

// HostOf casts the HostBitmap pointer it gets to a SourceBitmap, which is right only while the
// bitmap sits at offset 0.
static_assert(offsetof(SourceBitmap, bitmap) == 0, "the source bitmap leads");

namespace {

SaveHost *HostOf(HostBitmap *source) { return reinterpret_cast<SourceBitmap *>(source)->host; }

int32_t SUNRAS_CALL BeginThunk(HostBitmap *source, HostBitmap **converted, int32_t bitsPerPixel,
                               int32_t *flags, uint8_t **rowBuffer, int32_t rowCount,
                               uint32_t arg1, uint32_t arg2, uint8_t **paletteBlock) {
  return HostOf(source)->OnBegin(converted, bitsPerPixel, flags, rowBuffer, rowCount, arg1, arg2,
                                 paletteBlock);
}

int32_t SUNRAS_CALL EndThunk(HostBitmap *source, HostBitmap **converted, int32_t *flags,
                             uint8_t **rowBuffer, uint8_t **paletteBlock) {
  HostOf(source)->OnEnd(converted, flags, rowBuffer, paletteBlock);
  return 1;
}

int32_t SUNRAS_CALL RowThunk(HostBitmap *source, HostBitmap *converted, uint8_t *destination,
                             int32_t rowIndex, int32_t rowCount, int32_t flags, uint32_t arg1,
                             uint32_t arg2, uint8_t *paletteBlock) {
  return HostOf(source)->OnRow(converted, destination, rowIndex, rowCount, flags, arg1, arg2,
                               paletteBlock);
}

// Request passes these two to the DLL and OnRow compares them. They differ from each other so that
// swapped arguments are noticed.
const uint32_t ARG1 = 0xA1A1A101, ARG2 = 0xB2B2B202;

}  // namespace

SaveHost::SaveHost() {
  memset(&source, 0, sizeof source);
  memset(&converted, 0, sizeof converted);
  // Must follow the memset, which would wipe the pointer the thunks depend on.
  source.host = this;
  tap_.host = this;
}

// Whole bytes per row, rounded up to an even number: 5 pixels take 2 bytes at 1 bit, 6 at 8 bits
// and 16 at 24 bits. A depth not listed gives 0.
uint32_t SaveHost::Stride(int32_t bitsPerPixel, int32_t width) {
  uint32_t w = (uint32_t)width, n = 0;
  switch (bitsPerPixel) {
    case 1: n = (w + 7) / 8; break;
    case 4: n = (w + 1) / 2; break;
    case 8: n = w; break;
    case 24: n = 3 * w; break;
    case 32: n = 4 * w; break;
  }
  return (n + 1) & ~1u;
}

void SaveHost::SetPalette(int32_t colors) {
  // The eight leading bytes and each entry's fourth byte keep the fill value. A count of zero or
  // less leaves just the eight bytes.
  palette.assign(8 + 4 * (size_t)(colors > 0 ? colors : 0), 0xEE);
  for (int32_t i = 0; i < colors; ++i) {
    palette[8 + 4 * i] = (uint8_t)i;
    palette[9 + 4 * i] = (uint8_t)(0x40 + i);
    palette[10 + 4 * i] = (uint8_t)(0x80 + i);
  }
  // ExpectedMap takes its entry count from here. The source bitmap's own count is left alone and
  // is set by SetImage.
  converted.colorCount = colors;
}

void SaveHost::SetImage(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t colors,
                        uint32_t seed) {
  for (HostBitmap *b : {&source.bitmap, &converted}) {
    b->width = width;
    b->height = height;
    b->bitsPerPixel = bitsPerPixel;
  }
  source.bitmap.colorCount = colors;
  SetPalette(colors);
  uint32_t stride = Stride(bitsPerPixel, width);
  rows.assign((size_t)height, Bytes(stride));
  // The rows depend on the seed and the image size alone, so a failing case can be repeated.
  uint32_t x = seed * 2654435761u + 12345;
  for (Bytes &row : rows)
    for (size_t i = 0; i < row.size(); ++i) {
      x = x * 1103515245u + 12345;
      // Uses the upper half because the low bits of this kind of generator repeat after short
      // periods.
      uint32_t pick = x >> 16;
      // Mostly runs of the previous byte, some 0x80, the rest anything.
      if (i > 0 && pick % 4 == 0)
        row[i] = row[i - 1];
      else if (pick % 11 == 0)
        row[i] = 0x80;
      else
        row[i] = (uint8_t)(pick >> 4);
    }
  // An image of width 0 still gets two bytes, so that the pointer handed to the DLL is not null.
  rowBuffer.assign(stride ? stride : 2, 0xCC);
}

// The request points into this object, so the host must outlive the save.
SaveRequest SaveHost::Request(const char *fileName, int32_t bitsPerPixel, int32_t format,
                              ThreadSettings *settings, int32_t flags) {
  return SaveRequestFor(fileName, &source.bitmap, {BeginThunk, RowThunk, EndThunk, ARG1, ARG2}, bitsPerPixel, format,
                        flags, settings, 0xEE);
}

int32_t SaveHost::Save(SaveRequest *request) { return ThePlugin().save(request); }

// Copies the whole record and replaces only its I/O table, so the other settings reach the DLL
// unchanged. The host has a single tap: a second call also changes the table that records from the
// first call forward to.
ThreadSettings SaveHost::WrapIo(const ThreadSettings &inner) {
  tap_.inner = inner.io;
  ThreadSettings s = inner;
  BindIo(&s.io, &tap_);
  return s;
}

void SaveHost::Tap::After(const IoCall &c) {
  // Indexed by the operation number, so the order must follow IoCall::Op.
  static const SaveEvent::Kind KIND[] = {SaveEvent::Open, SaveEvent::Read, SaveEvent::Write,
                                         SaveEvent::Seek, SaveEvent::Close};
  // Open and close are known by their flags and handle, the rest by count or offset.
  bool byHandle = c.op == IoCall::Open || c.op == IoCall::Close;
  if (c.op == IoCall::Open && c.result != -1) host->openFiles++;
  // Counts down whatever the close returned: closing the same file twice brings the count to -1,
  // while a failed open never raised it.
  if (c.op == IoCall::Close) host->openFiles--;
  host->Record(KIND[c.op], byHandle ? c.handle : c.a, c.result);
}

void SaveHost::Record(SaveEvent::Kind kind, int32_t value, int32_t result) {
  // The block count is taken as the event is recorded, so a test can tell which blocks were held
  // during each callback.
  events.push_back({kind, value, result, Kernel::LiveBlocks()});
}

int32_t SaveHost::OnBegin(HostBitmap **convertedOut, int32_t bitsPerPixel, int32_t *flags,
                          uint8_t **rowBufferOut, int32_t rowCount, uint32_t arg1, uint32_t arg2,
                          uint8_t **paletteOut) {
  beginDepth = bitsPerPixel;
  // Read before beginFlagsXor is applied below, so this is the value the DLL sent. OnRow logs the
  // flags it receives, which shows whether the change was carried over.
  beginFlags = *flags;
  beginRowCount = rowCount;
  beginArg1 = arg1;
  beginArg2 = arg2;
  // The addresses themselves are kept, not what they point to: OnEnd must be given the very same
  // variables.
  beginConverted_ = convertedOut;
  beginFlagsAddress_ = flags;
  beginRowBuffer_ = rowBufferOut;
  beginPalette_ = paletteOut;
  *flags ^= beginFlagsXor;
  // An output that is switched off keeps whatever the DLL put there. The outputs are stored even
  // when beginResult reports a failure.
  if (giveConverted) *convertedOut = &converted;
  if (giveRowBuffer) *rowBufferOut = rowBuffer.data();
  if (givePalette) *paletteOut = palette.data();
  Record(SaveEvent::Begin, bitsPerPixel, beginResult);
  return beginResult;
}

int32_t SaveHost::OnRow(HostBitmap *convertedIn, uint8_t *destination, int32_t rowIndex,
                        int32_t rowCount, int32_t flags, uint32_t arg1, uint32_t arg2,
                        uint8_t *paletteBlock) {
  rowDestinations.push_back(destination);
  rowFlags.push_back(flags);
  if (convertedIn != &converted || rowCount != 1 || arg1 != ARG1 || arg2 != ARG2 ||
      paletteBlock != (givePalette ? palette.data() : nullptr))
    rowArgsOk = false;
  // This call is not in the list yet, hence the + 1. Numbering starts at 1, so failRowAt = 0 fails
  // no call.
  int call = Count(SaveEvent::Row) + 1;
  int32_t result = 1;
  if (call == failRowAt)
    result = failRowResult;
  else if (rowIndex < 0 || (size_t)rowIndex >= rows.size())
    result = -999;  // a row the bitmap does not have
  else
    memcpy(destination, rows[(size_t)rowIndex].data(), rows[(size_t)rowIndex].size());
  Record(SaveEvent::Row, rowIndex, result);
  return result;
}

void SaveHost::OnEnd(HostBitmap **convertedOut, int32_t *flags, uint8_t **rowBufferOut,
                     uint8_t **paletteOut) {
  if (convertedOut != beginConverted_ || flags != beginFlagsAddress_ ||
      rowBufferOut != beginRowBuffer_ || paletteOut != beginPalette_)
    endArgsOk = false;
  // The value is the number of files still open, so 0 shows that the output was closed before
  // convertEnd was called.
  Record(SaveEvent::End, openFiles, 1);
}

// Lists the rows in the order of the calls, including those that failed or were out of range.
std::vector<int32_t> SaveHost::RowsAsked() const {
  std::vector<int32_t> v;
  for (const SaveEvent &e : events)
    if (e.kind == SaveEvent::Row) v.push_back(e.value);
  return v;
}

std::vector<int32_t> SaveHost::Writes() const {
  std::vector<int32_t> v;
  for (const SaveEvent &e : events)
    if (e.kind == SaveEvent::Write) v.push_back(e.value);
  return v;
}

int SaveHost::Count(SaveEvent::Kind kind) const {
  int n = 0;
  for (const SaveEvent &e : events) n += e.kind == kind;
  return n;
}

bool SaveHost::EndIsLast() const {
  // The count is tested first, which also makes sure the list is not empty when back() is called.
  return Count(SaveEvent::End) == 1 && events.back().kind == SaveEvent::End;
}

Bytes SaveHost::ExpectedImage() const {
  Bytes image;
  size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) {
    // With rowOrder 4 the rows are taken from the last to the first: three rows come out as 2, 1,
    // 0.
    const Bytes &row = rows[source.bitmap.rowOrder == 4 ? n - 1 - i : i];
    image.insert(image.end(), row.begin(), row.end());
  }
  return image;
}

// Turns the block's blue, green, red entries into three separate planes. With 4 colours, entry 1
// puts its red 0x81 at index 1, its green 0x41 at 5 and its blue 0x01 at 9.
Bytes SaveHost::ExpectedMap() const {
  int32_t n = converted.colorCount;
  Bytes map(3 * (size_t)n);
  for (int32_t i = 0; i < n; ++i) {
    map[i] = palette[10 + 4 * i];
    map[n + i] = palette[9 + 4 * i];
    map[2 * n + i] = palette[8 + 4 * i];
  }
  return map;
}
