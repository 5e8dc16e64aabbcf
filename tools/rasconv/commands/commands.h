// The folder commands/: info, decode, encode, check and repair, each on one
// file.  Uses every folder below: run/, readers/, writers/, colour/,
// analyse/, host/, files/ and base/.
//
// The converter's commands.  Each works on one file (and its output) with
// the options of the command line, and returns its outcome; main reports
// it and turns it into the exit status.
#ifndef RASCONV_COMMANDS_H
#define RASCONV_COMMANDS_H

#include <stdint.h>

#include "tools/rasconv/analyse/pad_place.h"
#include "tools/rasconv/base/outcome.h"
#include "tools/rasconv/base/output.h"
#include "tools/rasconv/host/plugin_host.h"

struct CommandOptions {
  bool json;           // info, check: one JSON object a file
  const char *outDir;  // several inputs, outputs named after them
  OutputKind to;       // OUTPUT_NONE: by the output's name
  int threads;         // decode: deflate threads; 1 for the plain path
  bool fast;           // decode: zlib level 1 in place of 6
  int32_t depth;       // encode: 0 keeps the input's depth
  bool rle;            // encode, repair: byte-encoded output
  bool standard;       // repair: standard output, said explicitly
  int jobs;            // files at once, each on a thread of its own
  bool quiet;          // no progress bar, no notes about what went well
  uint64_t maxPixels;  // decode, encode, repair: the largest image read; 0: no limit
  bool strict;         // decode: damaged input refused, nothing written
  bool alpha;          // decode: a 32-bit file's pad byte is alpha
  PadChoice pad;       // decode, check, repair: a 32-bit file's pad byte placed by the data or by --pad
  bool keepDamaged;    // encode: damaged input converted as far as it reads
  bool noDither;       // encode: colour reduced to 4 or 8 bits without error diffusion
  bool help;           // COMMAND --help: its usage, nothing run
  bool targetsNew;     // set by the run: the outputs' folder held nothing
                       // when it began, so no target is examined again
};

// The default of --max-pixels: 2^30 (32768 x 32768).  A 32-bit process has
// 4 GB of address space at most: an image of more pixels than this cannot
// be held at four bytes a pixel, and one of this many is a gigabyte at one.
static const uint64_t DEFAULT_MAX_PIXELS = 1ull << 30;

// `out` is null for the commands that write no file.
typedef Outcome (*CommandFn)(PluginHost *host, const char *in, const char *out, const CommandOptions *o);

Outcome CommandInfo(PluginHost *host, const char *in, const char *out, const CommandOptions *o);
Outcome CommandDecode(PluginHost *host, const char *in, const char *out, const CommandOptions *o);
Outcome CommandEncode(PluginHost *host, const char *in, const char *out, const CommandOptions *o);
Outcome CommandCheck(PluginHost *host, const char *in, const char *out, const CommandOptions *o);
// Loads IN as the plug-in does and saves a canonical OUT of IN's type
// (byte-encoded stays byte-encoded) unless --rle or --std says otherwise:
// every pixel as `decode` shows it, indices and colour map kept, the map
// extended with black entries (the colour shown for an index the map lacks)
// as far as the pixels reach.  Once OUT checks clean, says on standard error
// what it fixed and every change it made.
Outcome CommandRepair(PluginHost *host, const char *in, const char *out, const CommandOptions *o);

// What decode writes to `out`: --to, else PAM for "-", else by the name.
OutputKind DecodeOutputKind(const char *out, const CommandOptions *o);

#endif
