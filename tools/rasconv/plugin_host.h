// sunras.dll as a host sees it: the library loaded from the converter's own
// directory, its entry points by ordinal, the host kernel library beside it,
// and the converter's ThreadSettings with its own FileIoTable.
#ifndef RASCONV_PLUGIN_HOST_H
#define RASCONV_PLUGIN_HOST_H

#include <stdint.h>

#include "boundary/host.h"
#include "boundary/hostkernel.h"
#include "tools/rasconv/hostfile.h"

struct PluginHost {
  FltInfoFn info;
  FltLoadFn load;
  FltSaveFn save;
  // The kit's kernel library hands a bitmap's palette back, and forgets it
  // once read so that a reused bitmap never shows a stale one.  A host with
  // a kernel library of its own receives the palette in its KernelSetPalette.
  KernelGetPaletteFn getPalette;
  KernelReleasePaletteFn releasePalette;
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
// The colours, red, green and blue, that the indices of a loaded bitmap of
// `depth` (1, 4 or 8) stand for: the palette the kernel received, cut to what
// the depth can index, or for a file without one the usual meaning of the
// depth.  Reading it makes the kernel forget it.  The entry count.
int32_t PluginPalette(PluginHost *host, const HostBitmap *bitmap, int32_t depth, uint8_t palette[256][3]);
// The index of pixel x in an unpadded row of depth 1, 4 or 8.
inline uint32_t PixelIndex(const uint8_t *row, int32_t depth, int32_t x) {
  return depth == 8   ? row[x]
         : depth == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u
                      : (row[x >> 3] >> (7 - (x & 7))) & 1u;
}
// Saves `source` to `path` at `depth` through the converter's conversion
// functions; the conversion end is ReleaseConversion.  The plug-in's result.
int32_t PluginSave(PluginHost *host, const char *path, HostBitmap *source, int32_t depth, bool rle,
                   ConvertBegin begin, ConvertRow row);
// A palette block for a conversion begin, from calloc: 8 bytes, then the
// entries blue, green, red and an unused byte; null when memory runs out.
uint8_t *NewPaletteBlock(const uint8_t palette[][3], int32_t count);
// The converter's conversion end: the converted bitmap, row buffer and
// palette block all come from calloc, the bitmap as the first member of the
// block that holds it.
int32_t SUNRAS_CALL ReleaseConversion(HostBitmap *source, HostBitmap **converted, int32_t *flags,
                                      uint8_t **rowBuffer, uint8_t **paletteBlock);

#endif
