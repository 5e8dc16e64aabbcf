// The converter's commands; each returns the process exit code.
#ifndef RASCONV_COMMANDS_H
#define RASCONV_COMMANDS_H

#include <stdint.h>

#include "tools/rasconv/plugin_host.h"

int CommandInfo(PluginHost *host, const char *file);
int CommandDecode(PluginHost *host, const char *file, const char *out);
// depth 0 keeps the input's depth.
int CommandEncode(PluginHost *host, const char *in, const char *file, int32_t depth, bool rle);

#endif
