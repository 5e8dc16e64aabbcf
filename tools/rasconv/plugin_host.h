// sunras.dll as a host sees it: the library loaded from the converter's own
// directory, its entry points by ordinal, the host kernel library beside it,
// and the converter's ThreadSettings with its own FileIoTable.
#ifndef RASCONV_PLUGIN_HOST_H
#define RASCONV_PLUGIN_HOST_H

#include <stdint.h>

#include "boundary/host.h"
#include "tools/rasconv/hostfile.h"

struct PluginHost {
  FltInfoFn info;
  FltLoadFn load;
  FltSaveFn save;
  // The kernel hands the bitmap's palette back (the stand-in kernel's
  // read-back export); entry count, -1 when none was set.
  int32_t(SUNRAS_CALL *lastPalette)(const HostBitmap *bitmap, uint8_t *entries, int32_t maxEntries);
  // Makes the kernel forget a bitmap's palette once it has been read, so that
  // a reused bitmap never shows a stale one; null for a kernel without it.
  int32_t(SUNRAS_CALL *releasePalette)(const HostBitmap *bitmap);
  ThreadSettings settings;
  IoRecord io;
};

// Loads the kernel library and sunras.dll; prints a message and returns false
// when either is missing or lacks an entry point.
bool PluginHostStart(PluginHost *host);

// Probes FILE through the plug-in on a handle opened (and closed) here; the
// plug-in's result, RESULT_OPEN_FAILED when the file does not open.
int32_t PluginProbe(PluginHost *host, const char *file, FileSummary *summary);
// Loads FILE as the probe described it in `summary`: `bitmap` gets the
// summary's width, height and depth (the plug-in fills in the rest), each
// row goes to `onRow` with `userData`.  The plug-in's result.
int32_t PluginLoad(PluginHost *host, const char *file, FileSummary *summary, HostBitmap *bitmap,
                   RowCallback onRow, void *userData);
// Saves `source` to `path` at `depth` through the converter's conversion
// functions; the conversion end is ReleaseConversion.  The plug-in's result.
int32_t PluginSave(PluginHost *host, const char *path, HostBitmap *source, int32_t depth, bool rle,
                   ConvertBegin begin, ConvertRow row);
// The converter's conversion end: the converted bitmap, row buffer and
// palette block all come from calloc, the bitmap as the first member of the
// block that holds it.
int32_t SUNRAS_CALL ReleaseConversion(HostBitmap *source, HostBitmap **converted, int32_t *flags,
                                      uint8_t **rowBuffer, uint8_t **paletteBlock);

#endif
