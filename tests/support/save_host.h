// A test host for fltSave: a source bitmap and its converted copy, the
// converted rows, a palette block and a host row buffer, with convertBegin,
// convertRow and convertEnd that record every call.  The host can also wrap a
// FileIoTable so that file operations land in the same event list, each
// event with the stand-in kernel's count of live blocks at that moment.
//
//   SaveHost host;
//   host.SetImage(5, 3, 8, 4);             // rows of pseudo-random bytes
//   ThreadSettings s = host.WrapIo(fs.Settings());
//   SaveRequest r = host.Request("out.ras", 8, FORMAT_SUN_RASTER, &s);
//   int32_t result = host.Save(&r);
//   host.RowsAsked(), host.Writes(), host.EndIsLast() ...
#pragma once

#include <stdint.h>

#include <vector>

#include "boundary/host.h"
#include "support/memfs.h"
#include "support/plugin.h"
#include "testkit/raster.h"
#include "testkit/tokens.h"

class SaveHost;

// The source bitmap comes first, so that the host functions find their
// SaveHost from the source pointer they receive (convertEnd gets no user
// value of its own).
struct SourceBitmap {
  HostBitmap bitmap;
  SaveHost *host;
};

struct SaveEvent {
  enum Kind { Begin, Row, End, Open, Read, Write, Seek, Close } kind;
  int32_t value;       // Row: row index; Write: byte count asked; Open: flags
  int32_t result;      // what the call returned
  int32_t liveBlocks;  // the stand-in kernel's live blocks at the call
};

class SaveHost {
 public:
  SaveHost();
  SaveHost(const SaveHost &) = delete;
  SaveHost &operator=(const SaveHost &) = delete;

  SourceBitmap source;  // source.bitmap is the request's bitmap
  HostBitmap converted;
  // rows[i]: the bytes convertRow writes for source row i (all of them).
  std::vector<Bytes> rows;
  Bytes palette;    // the palette block: 8 bytes, then 4 per colour
  Bytes rowBuffer;  // the host row buffer handed out by convertBegin

  // Behaviour of the host functions.
  int32_t beginResult = 1;
  int32_t beginFlagsXor = 0;   // convertBegin flips these bits of the flags copy
  bool giveConverted = true;   // convertBegin stores the converted bitmap
  bool giveRowBuffer = true;   // ... the host row buffer
  bool givePalette = true;     // ... the palette block
  int failRowAt = 0;           // that convertRow call (from 1) fails ...
  int32_t failRowResult = 0;   // ... with this result, writing nothing

  // What the host functions saw.
  std::vector<SaveEvent> events;
  int32_t beginDepth = 0, beginFlags = 0, beginRowCount = 0;
  uint32_t beginArg1 = 0, beginArg2 = 0;
  std::vector<uint8_t *> rowDestinations;
  std::vector<int32_t> rowFlags;  // flags argument of each convertRow
  bool rowArgsOk = true;          // every other convertRow argument as expected
  bool endArgsOk = true;          // convertEnd got the addresses convertBegin got
  int openFiles = 0;              // through WrapIo: opened and not yet closed

  // Sets both bitmaps to width × height at the depth, with `colors` palette
  // entries and rows of stride bytes (pseudo-random from `seed`, with runs
  // and 0x80 bytes); the host row buffer gets stride bytes.
  void SetImage(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t colors,
                uint32_t seed = 1);
  // Palette entry i: blue i, green 0x40 + i, red 0x80 + i, fourth byte 0xEE.
  void SetPalette(int32_t colors);
  static uint32_t Stride(int32_t bitsPerPixel, int32_t width);

  // A request for this host, bytes the filter does not own filled with 0xEE.
  SaveRequest Request(const char *fileName, int32_t bitsPerPixel, int32_t format,
                      ThreadSettings *settings, int32_t flags = 0);
  int32_t Save(SaveRequest *request);  // through the real DLL

  // A settings record whose I/O functions record into `events` and forward
  // to the table of `inner`.
  ThreadSettings WrapIo(const ThreadSettings &inner);

  // Summaries of `events`.
  std::vector<int32_t> RowsAsked() const;
  std::vector<int32_t> Writes() const;  // byte counts asked
  int Count(SaveEvent::Kind kind) const;
  bool EndIsLast() const;  // exactly one convertEnd, and nothing after it
  // The rows in the order the file holds them (top row first).
  Bytes ExpectedImage() const;
  // The colour map as the file holds it: reds, greens, blues.
  Bytes ExpectedMap() const;

  // Called by the thunks.
  int32_t OnBegin(HostBitmap **converted, int32_t bitsPerPixel, int32_t *flags, uint8_t **rowBuffer,
                  int32_t rowCount, uint32_t arg1, uint32_t arg2, uint8_t **paletteBlock);
  int32_t OnRow(HostBitmap *converted, uint8_t *destination, int32_t rowIndex, int32_t rowCount,
                int32_t flags, uint32_t arg1, uint32_t arg2, uint8_t *paletteBlock);
  void OnEnd(HostBitmap **converted, int32_t *flags, uint8_t **rowBuffer, uint8_t **paletteBlock);
  void Record(SaveEvent::Kind kind, int32_t value, int32_t result);

 private:
  // Passes the wrapped table's calls on and records each as an event.
  struct Tap : IoTap {
    SaveHost *host = nullptr;
    void After(const IoCall &call) override;
  } tap_;
  HostBitmap **beginConverted_ = nullptr;
  int32_t *beginFlagsAddress_ = nullptr;
  uint8_t **beginRowBuffer_ = nullptr, **beginPalette_ = nullptr;
};

// DecodeTokens (testkit/tokens.h) and HeaderField (testkit/raster.h) read
// back what a save wrote.
