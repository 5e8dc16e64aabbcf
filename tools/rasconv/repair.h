// rasconv repair: a damaged Sun raster file loaded through the plug-in (its
// rules for damage: missing bytes zeroed, excess dropped) and saved through
// it again as a canonical file that every reader opens.
#ifndef RASCONV_REPAIR_H
#define RASCONV_REPAIR_H

#include "tools/rasconv/plugin_host.h"

// Writes `out` from `in`, byte-encoded when `rle`, standard otherwise.  Keeps
// every pixel as `rasconv decode` shows it: indices and colour map as loaded,
// the map extended with black entries (the colour shown for an index the map
// lacks) as far as the pixels reach.  Says on stderr what it changed.
// Returns 0 when done, 1 on failure.
int CommandRepair(PluginHost *host, const char *in, const char *out, bool rle);

#endif
