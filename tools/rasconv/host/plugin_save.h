// Saving through sunras.dll: the host's one conversion adapter.  A command
// describes what it saves as a SaveSource (the size, depth and palette of
// the file to write and a function that gives each row); the adapter's
// convertBegin hands the plug-in a converted bitmap, a row buffer and a
// palette block, all in one block that ReleaseConversion, the conversion
// end, alone frees.
#ifndef RASCONV_PLUGIN_SAVE_H
#define RASCONV_PLUGIN_SAVE_H

#include <stdint.h>

#include "tools/rasconv/host/plugin_host.h"

// Writes row y of the image in the file's layout into `out`, which holds the
// row's stride in bytes, already zeroed: indices packed from the high bits,
// blue first at 24 and 32 bits (32: the pad byte first).
typedef void (*SaveRowFn)(void *context, int32_t y, uint8_t *out);

struct SaveSource {
  int32_t width, height;
  int32_t depth;             // the file's: 1, 4, 8, 24 or 32
  int32_t colorCount;        // colour-map entries, up to 8 bits
  uint8_t palette[256][3];   // red, green, blue
  SaveRowFn row;
  void *context;
};

// Saves `source` to `path` (byte-encoded when `rle`); the outcome names
// `target`, the file the user asked for.
Outcome PluginSave(PluginHost *host, const char *target, const char *path, const SaveSource *source, bool rle);

// The conversion end: frees the block convertBegin made, if it made one.
int32_t SUNRAS_CALL ReleaseConversion(HostBitmap *source, HostBitmap **converted, int32_t *flags,
                                      uint8_t **rowBuffer, uint8_t **paletteBlock);

#endif
