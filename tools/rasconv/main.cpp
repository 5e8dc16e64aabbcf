// rasconv: a converter between Sun raster files and PNG or netpbm images,
// and a host of sunras.dll that drives its entry points by ordinal.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/check.h"
#include "tools/rasconv/commands.h"
#include "tools/rasconv/image.h"
#include "tools/rasconv/repair.h"

namespace {

int Usage() {
  fprintf(stderr,
          "rasconv %s: Sun raster files through sunras.dll\n"
          "usage:\n"
          "  rasconv info FILE.ras\n"
          "  rasconv decode FILE.ras OUT.png|OUT.ppm|OUT.pgm|OUT.pam\n"
          "  rasconv encode IN.png|IN.ppm|IN.pgm|IN.pbm OUT.ras [--depth 1|4|8|24|32] [--rle]\n"
          "  rasconv check FILE.ras... [--json]\n"
          "  rasconv repair IN.ras OUT.ras [--rle|--std]\n",
          RASCONV_VERSION);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  const char *command = argv[1];
  if (!strcmp(command, "--version")) {
    printf("rasconv %s\n", RASCONV_VERSION);
    return 0;
  }
  if (!strcmp(command, "info") && argc == 3) {
    PluginHost host;
    return PluginHostStart(&host) ? CommandInfo(&host, argv[2]) : 1;
  }
  if (!strcmp(command, "decode") && argc == 4) {
    if (OutputKindOf(argv[3]) == OUTPUT_NONE) {
      fprintf(stderr, "rasconv: %s: output must end in .png, .ppm, .pgm or .pam\n", argv[3]);
      return Usage();
    }
    PluginHost host;
    return PluginHostStart(&host) ? CommandDecode(&host, argv[2], argv[3]) : 1;
  }
  if (!strcmp(command, "encode") && argc >= 4) {
    int32_t depth = 0;
    bool rle = false;
    for (int i = 4; i < argc; i++) {
      if (!strcmp(argv[i], "--rle")) {
        rle = true;
      } else if (!strcmp(argv[i], "--depth") && i + 1 < argc) {
        const char *d = argv[++i];
        depth = atoi(d);
        if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) {
          fprintf(stderr, "rasconv: --depth %s: must be 1, 4, 8, 24 or 32\n", d);
          return Usage();
        }
      } else {
        fprintf(stderr, "rasconv: unknown option %s\n", argv[i]);
        return Usage();
      }
    }
    PluginHost host;
    return PluginHostStart(&host) ? CommandEncode(&host, argv[2], argv[3], depth, rle) : 1;
  }
  if (!strcmp(command, "check") && argc >= 3) {
    bool json = false;
    int files = 0;
    for (int i = 2; i < argc; i++) {
      if (!strcmp(argv[i], "--json")) json = true;
      else files++;
    }
    if (files == 0) return Usage();
    PluginHost host;
    if (!PluginHostStart(&host)) return 1;
    int status = 0;
    for (int i = 2; i < argc; i++)
      if (strcmp(argv[i], "--json") && CommandCheck(&host, argv[i], json) != 0) status = 1;
    return status;
  }
  if (!strcmp(command, "repair") && (argc == 4 || argc == 5)) {
    bool rle = false;
    if (argc == 5) {
      if (!strcmp(argv[4], "--rle")) {
        rle = true;
      } else if (strcmp(argv[4], "--std")) {
        fprintf(stderr, "rasconv: unknown option %s\n", argv[4]);
        return Usage();
      }
    }
    PluginHost host;
    return PluginHostStart(&host) ? CommandRepair(&host, argv[2], argv[3], rle) : 1;
  }
  return Usage();
}
