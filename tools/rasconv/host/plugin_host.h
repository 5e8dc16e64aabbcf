// The folder host/: the model host, the part of rasconv that a host of
// sunras.dll copies: loading the plug-in and its kernel library, the
// settings record and FileIoTable of each thread, files in memory, and the
// save adapter.  Uses files/ and base/, and the plug-in's public headers.
//
// sunras.dll as a host sees it: the library loaded from the converter's own
// directory, its entry points by ordinal, the kit's kernel library beside
// it, and the converter's ThreadSettings with its own FileIoTable.  The
// library part is loaded once; every thread that calls the plug-in has its
// own settings record and I/O table (PluginHostForThread), as the plug-in
// keeps a private copy of the settings for each calling thread.
#ifndef RASCONV_PLUGIN_HOST_H
#define RASCONV_PLUGIN_HOST_H

#include <stdint.h>

#include "boundary/host.h"
#include "boundary/hostkernel.h"
#include "tools/rasconv/host/host_io.h"
#include "tools/rasconv/base/outcome.h"

struct PluginHost {
  // The library, the same for every thread.
  FltInfoFn info;
  FltLoadFn load;
  FltSaveFn save;
  // The kit's kernel library hands a bitmap's palette back, and forgets it
  // once read so that a reused bitmap never shows a stale one.  A host with
  // a kernel library of its own receives the palette in its KernelSetPalette.
  KernelGetPaletteFn getPalette;
  KernelReleasePaletteFn releasePalette;
  char libraryPath[2 * 260];  // the library loaded last, as a failed start names it
  // The calling thread's.
  ThreadSettings settings;  // its I/O table is files.table
  HostFiles files;
};

// Loads the kernel library and sunras.dll; the outcome names the library
// that is missing or lacks an entry point.  The host must not move after.
Outcome PluginHostStart(PluginHost *host);
// A host for another thread: the library of `loaded`, with settings and I/O
// of its own.  The same rule: it must not move after.
void PluginHostForThread(const PluginHost *loaded, PluginHost *host);

// Probes FILE through the plug-in on a handle opened (and closed) here.
Outcome PluginProbe(PluginHost *host, const char *file, FileSummary *summary);
// Loads FILE as the probe described it in `summary`: `bitmap` gets the
// summary's width, height and depth (the plug-in fills in the rest), each
// row goes to `onRow` with `userData`.  The plug-in's result.
int32_t PluginLoad(PluginHost *host, const char *file, FileSummary *summary, HostBitmap *bitmap,
                   RowCallback onRow, void *userData);
// The outcome of a load that returned `result`, naming FILE.
Outcome LoadOutcome(const PluginHost *host, const char *file, int32_t result, int32_t depth);
// The colours, red, green and blue, that the indices of a loaded bitmap of
// `depth` (1, 4 or 8) stand for: the palette the kernel received, cut to what
// the depth can index, or for a file without one the usual meaning of the
// depth.  Reading it makes the kernel forget it.  The entry count.
int32_t PluginPalette(PluginHost *host, const HostBitmap *bitmap, int32_t depth, uint8_t palette[256][3]);

#endif
