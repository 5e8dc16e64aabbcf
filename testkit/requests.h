// Request records as a host fills them for the probe, the load and the save.
#pragma once

#include <string.h>

#include "boundary/host.h"

// A probe request for an open handle; every byte the filter must not read
// holds `fill`.
inline InfoRequest ProbeRequest(int32_t handle, FileSummary *summary, ThreadSettings *settings,
                                uint8_t fill = 0xEE) {
  InfoRequest r;
  memset(&r, fill, sizeof r);
  r.fileHandle = handle;
  r.fileSummary = summary;
  r.settings = settings;
  return r;
}

// A bitmap of the probed size and depth, every other field zero.
inline HostBitmap BitmapFor(const FileSummary &summary) {
  HostBitmap b;
  memset(&b, 0, sizeof b);
  b.width = summary.width;
  b.height = summary.height;
  b.bitsPerPixel = summary.bitsPerPixel;
  return b;
}

// A load request of `fileName` into `bitmap`; every byte the filter must not
// read holds `fill`.
inline LoadRequest LoadRequestFor(const char *fileName, HostBitmap *bitmap, RowCallback rowCallback,
                                  uint32_t userData, int32_t readBufferSize, FileSummary *summary,
                                  ThreadSettings *settings, uint8_t fill = 0) {
  LoadRequest r;
  memset(&r, fill, sizeof r);
  r.fileName = fileName;
  r.bitmap = bitmap;
  r.rowCallback = rowCallback;
  r.userData = userData;
  r.readBufferSize = readBufferSize;
  r.fileSummary = summary;
  r.settings = settings;
  return r;
}

// The host's conversion as a save request carries it: the three functions
// and the two values the filter hands back to them.
struct SaveConversion {
  ConvertBegin begin;
  ConvertRow row;
  ConvertEnd end;
  uint32_t arg1, arg2;
};

// A save request of `bitmap`, converted by `conversion`, to `fileName` at
// the depth and format; every byte the filter must not read holds `fill`.
inline SaveRequest SaveRequestFor(const char *fileName, HostBitmap *bitmap, const SaveConversion &conversion,
                                  int32_t bitsPerPixel, int32_t format, int32_t flags, ThreadSettings *settings,
                                  uint8_t fill = 0) {
  SaveRequest r;
  memset(&r, fill, sizeof r);
  r.fileName = fileName;
  r.bitmap = bitmap;
  r.convertBegin = conversion.begin;
  r.convertRow = conversion.row;
  r.convertEnd = conversion.end;
  r.convertArg1 = conversion.arg1;
  r.convertArg2 = conversion.arg2;
  r.bitsPerPixel = bitsPerPixel;
  r.format = format;
  r.flags = flags;
  r.settings = settings;
  return r;
}
