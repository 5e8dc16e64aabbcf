// rasconv: a converter between Sun raster files and PNG, JPEG, BMP, TGA, GIF
// or netpbm images, and a host of sunras.dll that drives its entry points by
// ordinal.  Every command takes one or several files; the per-file work goes
// through the command table below.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/check.h"
#include "tools/rasconv/commands.h"
#include "tools/rasconv/progress.h"
#include "tools/rasconv/repair.h"

namespace {

struct Options {
  bool json;
  const char *outDir;
  OutputKind to;
  int threads;
  bool fast;
  int32_t depth;
  bool rle;
  bool standard;
};

// What a command accepts besides its files.
enum {
  OPT_JSON = 1,
  OPT_OUT_DIR = 2,
  OPT_TO = 4,
  OPT_THREADS = 8,
  OPT_FAST = 16,
  OPT_DEPTH = 32,
  OPT_RLE = 64,
  OPT_STD = 128,
};

typedef int (*RunFn)(PluginHost *host, const char *in, const char *out, const Options *o);

struct Command {
  const char *name;
  bool converts;     // IN OUT, or several inputs with --out-dir; else FILE...
  OutputKind toDefault;  // the format of outputs named after their inputs
  unsigned options;
  RunFn run;
};

int RunInfo(PluginHost *host, const char *in, const char *, const Options *o) {
  return CommandInfo(host, in, o->json);
}

OutputKind DecodeKind(const char *out, const Options *o) {
  if (o->to != OUTPUT_NONE) return o->to;
  if (!strcmp(out, "-")) return OUTPUT_PAM;
  return OutputKindOf(out);
}

int RunDecode(PluginHost *host, const char *in, const char *out, const Options *o) {
  DecodeOptions d;
  d.kind = DecodeKind(out, o);
  d.level = o->fast ? 1 : 6;
  d.threads = o->threads;
  return CommandDecode(host, in, out, &d);
}

int RunEncode(PluginHost *host, const char *in, const char *out, const Options *o) {
  return CommandEncode(host, in, out, o->depth, o->rle);
}

int RunCheck(PluginHost *host, const char *in, const char *, const Options *o) {
  return CommandCheck(host, in, o->json);
}

int RunRepair(PluginHost *host, const char *in, const char *out, const Options *o) {
  return CommandRepair(host, in, out, o->rle);
}

const Command COMMANDS[] = {
    {"info", false, OUTPUT_NONE, OPT_JSON, RunInfo},
    {"check", false, OUTPUT_NONE, OPT_JSON, RunCheck},
    {"decode", true, OUTPUT_PNG, OPT_OUT_DIR | OPT_TO | OPT_THREADS | OPT_FAST, RunDecode},
    {"encode", true, OUTPUT_RAS, OPT_OUT_DIR | OPT_TO | OPT_DEPTH | OPT_RLE, RunEncode},
    {"repair", true, OUTPUT_RAS, OPT_OUT_DIR | OPT_RLE | OPT_STD, RunRepair},
};

const char USAGE[] =
    "rasconv %s: Sun raster files through sunras.dll\n"
    "usage:\n"
    "  rasconv info FILE.ras... [--json]\n"
    "  rasconv decode FILE.ras OUT.png|OUT.ppm|OUT.pgm|OUT.pbm|OUT.pam [--fast] [--threads N]\n"
    "  rasconv decode FILE.ras... --out-dir DIR [--to png|ppm|pgm|pbm|pam] [--fast] [--threads N]\n"
    "  rasconv encode IN OUT.ras [--depth 1|4|8|24|32] [--rle]\n"
    "  rasconv encode IN... --out-dir DIR [--depth 1|4|8|24|32] [--rle]\n"
    "      IN: PNG, JPEG, BMP, TGA, GIF (first frame), PBM, PGM, PPM or PAM\n"
    "  rasconv check FILE.ras... [--json]\n"
    "  rasconv repair IN.ras OUT.ras [--rle|--std]\n"
    "  rasconv repair IN.ras... --out-dir DIR [--rle|--std]\n"
    "  rasconv --help | --version\n"
    "\"-\" as a file name is standard input or output (PNM, PAM or Sun raster data);\n"
    "decode to \"-\" writes PAM unless --to says otherwise.  Exit status: 0 done,\n"
    "1 when any file failed, 2 for a usage error.\n";

int Usage() {
  fprintf(stderr, USAGE, RASCONV_VERSION);
  return 2;
}

int UsageError(const char *format, const char *what) {
  fprintf(stderr, "rasconv: ");
  fprintf(stderr, format, what);
  fprintf(stderr, "\n");
  return Usage();
}

// DIR/BASE.EXT for an input named BASE.ANY (in any directory).
char *OutputName(const char *dir, const char *in, OutputKind kind) {
  const char *base = in;
  for (const char *p = in; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  if (!strcmp(in, "-")) base = "stdin";
  const char *dot = strrchr(base, '.');
  size_t stem = dot && dot != base ? static_cast<size_t>(dot - base) : strlen(base);
  const char *ext = OutputExtension(kind);
  size_t n = strlen(dir) + 1 + stem + 1 + strlen(ext) + 1;
  char *name = static_cast<char *>(malloc(n));
  if (name) snprintf(name, n, "%s/%.*s.%s", dir, static_cast<int>(stem), base, ext);
  return name;
}

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace

int main(int argc, char **argv) {
  // Text lines end in LF alone, as on Linux (and as git prints on Windows):
  // the same bytes wherever rasconv runs and whatever reads them.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (argc < 2) return Usage();
  if (!strcmp(argv[1], "--version")) {
    printf("rasconv %s\n", RASCONV_VERSION);
    return 0;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    printf(USAGE, RASCONV_VERSION);
    return 0;
  }
  const Command *command = nullptr;
  for (const Command &c : COMMANDS)
    if (!strcmp(argv[1], c.name)) command = &c;
  if (!command) return UsageError("%s: unknown command", argv[1]);

  Options o;
  memset(&o, 0, sizeof o);
  o.threads = ProcessorCount();
  const char **files = static_cast<const char **>(calloc(static_cast<size_t>(argc), sizeof(char *)));
  if (!files) return 1;
  int count = 0;
  for (int i = 2; i < argc; i++) {
    const char *a = argv[i];
    bool hasValue = i + 1 < argc;
    unsigned allowed = command->options;
    if (!strcmp(a, "--json") && (allowed & OPT_JSON)) {
      o.json = true;
    } else if (!strcmp(a, "--out-dir") && (allowed & OPT_OUT_DIR) && hasValue) {
      o.outDir = argv[++i];
    } else if (!strcmp(a, "--to") && (allowed & OPT_TO) && hasValue) {
      o.to = OutputKindNamed(argv[++i]);
      bool fits = command->toDefault == OUTPUT_RAS ? o.to == OUTPUT_RAS : o.to != OUTPUT_NONE && o.to != OUTPUT_RAS;
      if (!fits) return UsageError("--to %s: not a format this command writes", argv[i]);
    } else if (!strcmp(a, "--threads") && (allowed & OPT_THREADS) && hasValue) {
      o.threads = atoi(argv[++i]);
      if (o.threads < 1 || o.threads > 64) return UsageError("--threads %s: must be 1 to 64", argv[i]);
    } else if (!strcmp(a, "--fast") && (allowed & OPT_FAST)) {
      o.fast = true;
    } else if (!strcmp(a, "--depth") && (allowed & OPT_DEPTH) && hasValue) {
      o.depth = atoi(argv[++i]);
      if (o.depth != 1 && o.depth != 4 && o.depth != 8 && o.depth != 24 && o.depth != 32)
        return UsageError("--depth %s: must be 1, 4, 8, 24 or 32", argv[i]);
    } else if (!strcmp(a, "--rle") && (allowed & OPT_RLE)) {
      o.rle = true;
    } else if (!strcmp(a, "--std") && (allowed & OPT_STD)) {
      o.standard = true;
    } else if (a[0] == '-' && a[1] == '-') {
      return UsageError("unknown option %s", a);
    } else {
      files[count++] = a;
    }
  }
  if (o.rle && o.standard) return UsageError("%s: --rle and --std exclude each other", command->name);

  // IN OUT without --out-dir; otherwise every file is an input.
  const char *single = nullptr;
  if (command->converts && !o.outDir) {
    if (count != 2) return UsageError("%s: takes an input and an output file, or inputs and --out-dir DIR", command->name);
    single = files[1];
    count = 1;
    if (!strcmp(command->name, "decode")) {
      OutputKind kind = DecodeKind(single, &o);
      if (kind == OUTPUT_NONE || kind == OUTPUT_RAS)
        return UsageError("%s: output must end in .png, .ppm, .pgm, .pbm or .pam", single);
    }
  }
  if (count == 0) return UsageError("%s: no input file", command->name);
  if (o.outDir && !CreateDirectoryA(o.outDir, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    fprintf(stderr, "rasconv: %s: cannot create directory (%s)\n", o.outDir, SystemReason(GetLastError()));
    return 1;
  }

  PluginHost host;
  if (!PluginHostStart(&host)) return 1;
  int status = 0;
  for (int i = 0; i < count; i++) {
    ProgressBatch(i + 1, count);
    char *named = nullptr;
    const char *out = single;
    if (command->converts && !single) {
      named = OutputName(o.outDir, files[i], o.to != OUTPUT_NONE ? o.to : command->toDefault);
      if (!named) {
        fprintf(stderr, "rasconv: %s: out of memory\n", files[i]);
        status = 1;
        continue;
      }
      out = named;
    }
    if (command->run(&host, files[i], out, &o) != 0) status = 1;
    free(named);
  }
  free(files);
  return status;
}
