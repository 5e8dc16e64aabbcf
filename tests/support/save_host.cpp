#include "support/save_host.h"

#include <stddef.h>
#include <string.h>

#include "support/plugin.h"
#include "tools/hostkernel/instrument.h"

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

// The wrapped I/O functions: the user value is the host's address plus the
// function's number, as in MemFs.
SaveHost *IoHost(uint32_t user, int tag) { return (SaveHost *)(uintptr_t)(user - tag); }

int32_t SUNRAS_CALL OpenThunk(const char *name, int32_t flags, int32_t mode, uint32_t user) {
  SaveHost *h = IoHost(user, 1);
  int32_t r = h->inner_.openFn(name, flags, mode, h->inner_.openUser);
  if (r != -1) h->openFiles++;
  h->Record(SaveEvent::Open, flags, r);
  return r;
}
int32_t SUNRAS_CALL ReadThunk(int32_t f, void *buffer, int32_t count, uint32_t user) {
  SaveHost *h = IoHost(user, 2);
  int32_t r = h->inner_.readFn(f, buffer, count, h->inner_.readUser);
  h->Record(SaveEvent::Read, count, r);
  return r;
}
int32_t SUNRAS_CALL WriteThunk(int32_t f, const void *buffer, int32_t count, uint32_t user) {
  SaveHost *h = IoHost(user, 3);
  int32_t r = h->inner_.writeFn(f, buffer, count, h->inner_.writeUser);
  h->Record(SaveEvent::Write, count, r);
  return r;
}
int32_t SUNRAS_CALL SeekThunk(int32_t f, int32_t offset, int32_t origin, uint32_t user) {
  SaveHost *h = IoHost(user, 4);
  int32_t r = h->inner_.seekFn(f, offset, origin, h->inner_.seekUser);
  h->Record(SaveEvent::Seek, offset, r);
  return r;
}
int32_t SUNRAS_CALL CloseThunk(int32_t f, uint32_t user) {
  SaveHost *h = IoHost(user, 5);
  int32_t r = h->inner_.closeFn(f, h->inner_.closeUser);
  h->openFiles--;
  h->Record(SaveEvent::Close, f, r);
  return r;
}

const uint32_t ARG1 = 0xA1A1A101, ARG2 = 0xB2B2B202;

}  // namespace

SaveHost::SaveHost() {
  memset(&source, 0, sizeof source);
  memset(&converted, 0, sizeof converted);
  source.host = this;
  memset(&inner_, 0, sizeof inner_);
}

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
  palette.assign(8 + 4 * (size_t)(colors > 0 ? colors : 0), 0xEE);
  for (int32_t i = 0; i < colors; ++i) {
    palette[8 + 4 * i] = (uint8_t)i;
    palette[9 + 4 * i] = (uint8_t)(0x40 + i);
    palette[10 + 4 * i] = (uint8_t)(0x80 + i);
  }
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
  uint32_t x = seed * 2654435761u + 12345;
  for (Bytes &row : rows)
    for (size_t i = 0; i < row.size(); ++i) {
      x = x * 1103515245u + 12345;
      uint32_t pick = x >> 16;
      // Mostly runs of the previous byte, some 0x80, the rest anything.
      if (i > 0 && pick % 4 == 0)
        row[i] = row[i - 1];
      else if (pick % 11 == 0)
        row[i] = 0x80;
      else
        row[i] = (uint8_t)(pick >> 4);
    }
  rowBuffer.assign(stride ? stride : 2, 0xCC);
}

SaveRequest SaveHost::Request(const char *fileName, int32_t bitsPerPixel, int32_t format,
                              ThreadSettings *settings, int32_t flags) {
  SaveRequest r;
  memset(&r, 0xEE, sizeof r);
  r.fileName = fileName;
  r.bitmap = &source.bitmap;
  r.bitsPerPixel = bitsPerPixel;
  r.format = format;
  r.flags = flags;
  r.convertArg1 = ARG1;
  r.convertArg2 = ARG2;
  r.convertBegin = BeginThunk;
  r.convertEnd = EndThunk;
  r.convertRow = RowThunk;
  r.settings = settings;
  return r;
}

int32_t SaveHost::Save(SaveRequest *request) { return ThePlugin().save(request); }

ThreadSettings SaveHost::WrapIo(const ThreadSettings &inner) {
  inner_ = inner.io;
  ThreadSettings s = inner;
  uint32_t self = (uint32_t)(uintptr_t)this;
  s.io.openFn = OpenThunk;
  s.io.readFn = ReadThunk;
  s.io.writeFn = WriteThunk;
  s.io.seekFn = SeekThunk;
  s.io.closeFn = CloseThunk;
  s.io.openUser = self + 1;
  s.io.readUser = self + 2;
  s.io.writeUser = self + 3;
  s.io.seekUser = self + 4;
  s.io.closeUser = self + 5;
  return s;
}

void SaveHost::Record(SaveEvent::Kind kind, int32_t value, int32_t result) {
  events.push_back({kind, value, result, Kernel::LiveBlocks()});
}

int32_t SaveHost::OnBegin(HostBitmap **convertedOut, int32_t bitsPerPixel, int32_t *flags,
                          uint8_t **rowBufferOut, int32_t rowCount, uint32_t arg1, uint32_t arg2,
                          uint8_t **paletteOut) {
  beginDepth = bitsPerPixel;
  beginFlags = *flags;
  beginRowCount = rowCount;
  beginArg1 = arg1;
  beginArg2 = arg2;
  beginConverted_ = convertedOut;
  beginFlagsAddress_ = flags;
  beginRowBuffer_ = rowBufferOut;
  beginPalette_ = paletteOut;
  *flags ^= beginFlagsXor;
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
  Record(SaveEvent::End, openFiles, 1);
}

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
  return Count(SaveEvent::End) == 1 && events.back().kind == SaveEvent::End;
}

Bytes SaveHost::ExpectedImage() const {
  Bytes image;
  size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) {
    const Bytes &row = rows[source.bitmap.rowOrder == 4 ? n - 1 - i : i];
    image.insert(image.end(), row.begin(), row.end());
  }
  return image;
}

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

bool DecodeTokens(const Bytes &e, Bytes *out) {
  out->clear();
  for (size_t i = 0; i < e.size();) {
    if (e[i] != 0x80) {
      out->push_back(e[i++]);
    } else if (i + 1 >= e.size()) {
      return false;
    } else if (e[i + 1] == 0) {
      out->push_back(0x80);
      i += 2;
    } else if (i + 2 >= e.size()) {
      return false;
    } else {
      out->insert(out->end(), (size_t)e[i + 1] + 1, e[i + 2]);
      i += 3;
    }
  }
  return true;
}

uint32_t HeaderField(const Bytes &file, int index) {
  if (file.size() < 32) return 0xDEADDEAD;
  const uint8_t *p = file.data() + 4 * index;
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

std::vector<int32_t> BlockLog() {
  static HkBlockLogFn f = [] {
    HMODULE m = GetModuleHandleA(SUNRAS_KERNEL_DLL_NAME);
    if (!m) m = LoadLibraryA(SUNRAS_KERNEL_DLL_NAME);
    return reinterpret_cast<HkBlockLogFn>(reinterpret_cast<void *>(GetProcAddress(m, "HkBlockLog")));
  }();
  std::vector<int32_t> log(256);
  int32_t n = f ? f(log.data(), (int32_t)log.size()) : 0;
  log.resize((size_t)(n < 256 ? n : 256));
  return log;
}
