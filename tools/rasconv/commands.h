// The converter's per-file commands; each returns 0 on success, 1 on failure
// (after printing "rasconv: FILE: cause").
#ifndef RASCONV_COMMANDS_H
#define RASCONV_COMMANDS_H

#include <stdint.h>

#include "tools/rasconv/output.h"
#include "tools/rasconv/plugin_host.h"

int CommandInfo(PluginHost *host, const char *file, bool json);
int CommandDecode(PluginHost *host, const char *file, const char *out, const DecodeOptions *options);
// depth 0 keeps the input's depth.
int CommandEncode(PluginHost *host, const char *in, const char *file, int32_t depth, bool rle);

#endif
