// rasconv: a converter between Sun raster files and PNG, JPEG, BMP, TGA, GIF
// or netpbm images, and a host of sunras.dll that drives its entry points by
// ordinal.  Every command takes one or several files; main reads the command
// line, runs the command of the table on each file and reports its outcome.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/files/interrupt.h"
#include "tools/rasconv/run/command_line.h"
#include "tools/rasconv/commands/commands.h"
#include "tools/rasconv/run/jobs.h"
#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/run/progress.h"
#include "tools/rasconv/run/run_files.h"
#include "tools/rasconv/run/text_out.h"

namespace {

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
  OPT_STRICT = 256,
  OPT_KEEP_DAMAGED = 512,
  OPT_MAX_PIXELS = 1024,
  OPT_HELP = 2048,  // every command: its usage
  OPT_ALPHA = 4096,
  OPT_NO_DITHER = 8192,
  OPT_JOBS = 16384,  // every command: files at once
  OPT_QUIET = 32768, // every command: no bar, no notes
  OPT_PAD = 65536,
};

struct Command {
  const char *name;
  bool converts;         // IN OUT, or several inputs with --out-dir; else FILE...
  OutputKind toDefault;  // the format of outputs named after their inputs
  // The output is of the input's own type, a mended copy of it (repair), so
  // it may replace its input: repair IN IN, or --out-dir the inputs' folder.
  bool keepsType;
  const char *verb;  // the bar of a run on several threads; null: no bar
  unsigned options;
  CommandFn run;
  // Whether OUT names a file the command can write; null: any name.
  bool (*takesOutput)(const char *out, const CommandOptions *o);
  const char *outputRule;  // the usage error for a refused OUT
  const char *usage;       // its lines of the usage
};

bool DecodeTakes(const char *out, const CommandOptions *o) {
  OutputKind kind = DecodeOutputKind(out, o);
  return kind != OUTPUT_NONE && kind != OUTPUT_RAS;
}

// Sun raster files go by several extensions; a name without one (a device,
// "-") is taken as it is, any other extension only with --to ras.
bool EncodeTakes(const char *out, const CommandOptions *o) {
  static const char *const SUN_RASTER[] = {"ras", "sun", "rs", "im1", "im4", "im8", "im24", "im32", "rast"};
  const char *dot = strrchr(out, '.');
  if (o->to == OUTPUT_RAS || !dot || strpbrk(dot, "/\\")) return true;
  for (const char *ext : SUN_RASTER)
    if (!lstrcmpiA(dot + 1, ext)) return true;
  return false;
}

const Command COMMANDS[] = {
    {"info", false, OUTPUT_NONE, false, nullptr, OPT_JSON, CommandInfo, nullptr, nullptr, "  rasconv info FILE.ras... [--json]\n"},
    {"check", false, OUTPUT_NONE, false, nullptr, OPT_JSON | OPT_PAD, CommandCheck, nullptr, nullptr,
     "  rasconv check FILE.ras... [--json] [--pad first|last]\n"},
    {"decode", true, OUTPUT_PNG, false, "decoding",
     OPT_OUT_DIR | OPT_TO | OPT_THREADS | OPT_FAST | OPT_STRICT | OPT_MAX_PIXELS | OPT_ALPHA | OPT_PAD,
     CommandDecode, DecodeTakes, "%s: output must end in .png, .ppm, .pgm, .pbm or .pam",
     "  rasconv decode FILE.ras OUT.png|OUT.ppm|OUT.pgm|OUT.pbm|OUT.pam [--fast] [--threads N]\n"
     "  rasconv decode FILE.ras... --out-dir DIR [--to png|ppm|pgm|pbm|pam] [--fast] [--threads N]\n"
     "      also [--alpha] (32 bits: the pad byte is alpha) [--strict] (refuse damage)\n"
     "      and [--max-pixels N] (default 2^30 pixels; 0: no limit)\n"
     "      and [--pad first|last] (32 bits: where the pad byte is; by default by the data)\n"},
    {"encode", true, OUTPUT_RAS, false, "encoding",
     OPT_OUT_DIR | OPT_TO | OPT_DEPTH | OPT_RLE | OPT_KEEP_DAMAGED | OPT_MAX_PIXELS | OPT_NO_DITHER,
     CommandEncode, EncodeTakes, "%s: output must end in .ras (or another Sun raster extension) unless --to ras",
     "  rasconv encode IN OUT.ras [--depth 1|4|8|24|32] [--rle]\n"
     "  rasconv encode IN... --out-dir DIR [--depth 1|4|8|24|32] [--rle]\n"
     "      also [--no-dither] [--keep-damaged] (convert damaged input) [--max-pixels N]\n"
     "      and [--to ras] (for an OUT of another extension)\n"
     "      IN: PNG, JPEG, BMP, TGA, GIF (first frame), PBM, PGM, PPM or PAM\n"},
    {"repair", true, OUTPUT_RAS, true, "repairing", OPT_OUT_DIR | OPT_RLE | OPT_STD | OPT_MAX_PIXELS | OPT_PAD,
     CommandRepair, nullptr, nullptr,
     "  rasconv repair IN.ras OUT.ras [--rle|--std] [--max-pixels N] [--pad first|last]\n"
     "  rasconv repair IN.ras... --out-dir DIR [--rle|--std] [--max-pixels N] [--pad first|last]\n"},
};

const char USAGE_HEAD[] = "rasconv %s: Sun raster files through sunras.dll\nusage:\n";
const char USAGE_TAIL[] =
    "  rasconv --help | --version | COMMAND --help\n"
    "Every command also takes --jobs N (files at once, 1 to 64; one per processor\n"
    "by default) and --quiet (-q: no progress bar, no notes).\n"
    "\"-\" as a file name is standard input or output (PNM, PAM or Sun raster data);\n"
    "decode to \"-\" writes PAM unless --to says otherwise.  Exit status: 0 done,\n"
    "1 when any file failed, 2 for a usage error, 3 when a file was written from\n"
    "damaged input (the damage named on standard error).\n";

// The usage of one command, or of all (null).
void PrintUsage(FILE *stream, const Command *only) {
  TextPrint(stream, USAGE_HEAD, RASCONV_VERSION);
  for (const Command &c : COMMANDS)
    if (!only || only == &c) TextPrint(stream, "%s", c.usage);
  TextPrint(stream, "%s", USAGE_TAIL);
}

const int USAGE_ERROR = EXIT_USAGE;

// The command of the usage error being said, for its pointer to --help.
const Command *usageOf = nullptr;

// A usage error is its cause on one line and where the usage is, as is
// the convention: the whole usage would bury the cause.
int UsageError(const char *format, const char *what) {
  char text[600];
  snprintf(text, sizeof text, format, what);
  TextPrint(stderr, "rasconv: %s\n", text);
  if (usageOf) TextPrint(stderr, "Try 'rasconv %s --help' for its usage.\n", usageOf->name);
  else TextPrint(stderr, "Try 'rasconv --help' for the usage.\n");
  return USAGE_ERROR;
}

// ---- options ----

// Takes an option's value; false when it is out of range.
typedef bool (*TakeFn)(CommandOptions *o, const Command *c, const char *value);

bool TakeJson(CommandOptions *o, const Command *, const char *) { return o->json = true; }
bool TakeOutDir(CommandOptions *o, const Command *, const char *v) { return (o->outDir = v) != nullptr; }
bool TakeFast(CommandOptions *o, const Command *, const char *) { return o->fast = true; }
bool TakeRle(CommandOptions *o, const Command *, const char *) { return o->rle = true; }
bool TakeStd(CommandOptions *o, const Command *, const char *) { return o->standard = true; }
bool TakeTo(CommandOptions *o, const Command *c, const char *v) {
  o->to = OutputKindNamed(v);
  return c->toDefault == OUTPUT_RAS ? o->to == OUTPUT_RAS : o->to != OUTPUT_NONE && o->to != OUTPUT_RAS;
}
bool TakeStrict(CommandOptions *o, const Command *, const char *) { return o->strict = true; }
bool TakeAlpha(CommandOptions *o, const Command *, const char *) { return o->alpha = true; }
bool TakeNoDither(CommandOptions *o, const Command *, const char *) { return o->noDither = true; }
bool TakeKeepDamaged(CommandOptions *o, const Command *, const char *) { return o->keepDamaged = true; }
bool TakeHelp(CommandOptions *o, const Command *, const char *) { return o->help = true; }
bool TakePad(CommandOptions *o, const Command *, const char *v) {
  o->pad = !strcmp(v, "first") ? PAD_SAID_FIRST : !strcmp(v, "last") ? PAD_SAID_LAST : PAD_BY_DATA;
  return o->pad != PAD_BY_DATA;
}

// A decimal number that is the whole argument, at most `max`.
bool Number(const char *v, uint64_t max, uint64_t *out) {
  uint64_t n = 0;
  if (!*v) return false;
  for (; *v; v++) {
    if (*v < '0' || *v > '9') return false;
    n = n * 10 + static_cast<uint64_t>(*v - '0');
    if (n > max) return false;
  }
  *out = n;
  return true;
}
bool TakeThreads(CommandOptions *o, const Command *, const char *v) {
  uint64_t n = 0;
  o->threads = Number(v, 64, &n) ? static_cast<int>(n) : 0;
  return o->threads >= 1;
}
bool TakeDepth(CommandOptions *o, const Command *, const char *v) {
  uint64_t n = 0;
  o->depth = Number(v, 32, &n) ? static_cast<int32_t>(n) : 0;
  return o->depth == 1 || o->depth == 4 || o->depth == 8 || o->depth == 24 || o->depth == 32;
}
bool TakeQuiet(CommandOptions *o, const Command *, const char *) { return o->quiet = true; }
bool TakeJobs(CommandOptions *o, const Command *, const char *v) {
  uint64_t n = 0;
  o->jobs = Number(v, 64, &n) ? static_cast<int>(n) : 0;
  return o->jobs >= 1;
}
bool TakeMaxPixels(CommandOptions *o, const Command *, const char *v) {
  return Number(v, 0xFFFFFFFFFFFFull, &o->maxPixels);
}

struct Option {
  const char *name;
  unsigned flag;
  bool hasValue;
  TakeFn take;
  const char *refusal;  // the usage error for a value out of range
};

const Option OPTIONS[] = {
    {"--json", OPT_JSON, false, TakeJson, nullptr},
    {"--out-dir", OPT_OUT_DIR, true, TakeOutDir, nullptr},
    {"--to", OPT_TO, true, TakeTo, "--to %s: not a format this command writes"},
    {"--threads", OPT_THREADS, true, TakeThreads, "--threads %s: must be 1 to 64"},
    {"--fast", OPT_FAST, false, TakeFast, nullptr},
    {"--depth", OPT_DEPTH, true, TakeDepth, "--depth %s: must be 1, 4, 8, 24 or 32"},
    {"--rle", OPT_RLE, false, TakeRle, nullptr},
    {"--std", OPT_STD, false, TakeStd, nullptr},
    {"--strict", OPT_STRICT, false, TakeStrict, nullptr},
    {"--alpha", OPT_ALPHA, false, TakeAlpha, nullptr},
    {"--no-dither", OPT_NO_DITHER, false, TakeNoDither, nullptr},
    {"--keep-damaged", OPT_KEEP_DAMAGED, false, TakeKeepDamaged, nullptr},
    {"--max-pixels", OPT_MAX_PIXELS, true, TakeMaxPixels, "--max-pixels %s: must be a number of pixels (0: no limit)"},
    {"--pad", OPT_PAD, true, TakePad, "--pad %s: must be first or last"},
    {"--help", OPT_HELP, false, TakeHelp, nullptr},
    {"-h", OPT_HELP, false, TakeHelp, nullptr},
    {"--jobs", OPT_JOBS, true, TakeJobs, "--jobs %s: must be 1 to 64"},
    {"--quiet", OPT_QUIET, false, TakeQuiet, nullptr},
    {"-q", OPT_QUIET, false, TakeQuiet, nullptr},
};

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// The options and files of argv[2...]: 0, or the usage error's status.
int ParseArguments(const Command *c, int argc, char **argv, CommandOptions *o, const char **files, int *count) {
  memset(o, 0, sizeof *o);
  o->threads = ProcessorCount();
  o->maxPixels = DEFAULT_MAX_PIXELS;
  o->jobs = ProcessorCount() < 64 ? ProcessorCount() : 64;
  *count = 0;
  for (int i = 2; i < argc; i++) {
    const char *a = argv[i];
    const Option *option = nullptr;
    for (const Option &p : OPTIONS)
      if (!strcmp(a, p.name) && ((c->options | OPT_HELP | OPT_JOBS | OPT_QUIET) & p.flag)) option = &p;
    if (option && option->hasValue && i + 1 == argc) {
      return UsageError("%s: needs a value", a);
    } else if (option) {
      const char *value = option->hasValue ? argv[++i] : nullptr;
      if (!option->take(o, c, value)) return UsageError(option->refusal, value);
    } else if (a[0] == '-' && a[1] == '-') {
      return UsageError("unknown option %s", a);
    } else {
      files[(*count)++] = a;
    }
  }
  if (o->rle && o->standard) return UsageError("%s: --rle and --std exclude each other", c->name);
  return 0;
}

// ---- the run ----

// The command on one input and its output (null for info and check);
// reports the outcome and returns its exit status.
int RunOne(PluginHost *host, const Command *c, const CommandOptions *o, const char *in, const char *out) {
  Outcome outcome = c->run(host, in, out, o);
  ReportOutcome(outcome);
  return OutcomeStatus(outcome);
}

// The files of a run on several threads (jobs.h).
struct Batch {
  const Command *command;
  CommandOptions options;  // the run's, with each job's share of the deflate threads
  const NameList *inputs;
  const NameList *outputs;
};

int RunBatchFile(PluginHost *host, int index, void *context) {
  const Batch *b = static_cast<const Batch *>(context);
  const char *out = b->command->converts ? b->outputs->names[index] : nullptr;
  return RunOne(host, b->command, &b->options, b->inputs->names[index], out);
}

bool ReadsStandardInput(int index, void *context) {
  return !strcmp(static_cast<const Batch *>(context)->inputs->names[index], "-");
}

// Several files at once, one per thread: the deflate threads are shared
// among the jobs, so that the run never starts more than --threads of them.
// The exit status, or -1 when no thread could start.
int RunBatch(const PluginHost *host, const Command *c, const CommandOptions *o, const NameList *inputs,
             const NameList *outputs, int jobs) {
  Batch batch = {c, *o, inputs, outputs};
  batch.options.threads = o->threads / jobs > 1 ? o->threads / jobs : 1;
  JobPlan plan = {inputs->count, jobs, RunBatchFile, ReadsStandardInput, &batch, c->verb};
  return RunJobs(host, &plan);
}

// Runs the command on every input; the exit status.  One job runs the
// files in turn on this thread, each image with its own bar.
int Run(const Command *c, const CommandOptions *o, const NameList *inputs, const NameList *outputs) {
  int jobs = o->jobs < inputs->count ? o->jobs : inputs->count;
  ProgressSetUp(o->quiet, jobs == 1);
  NoticesQuiet(o->quiet);
  PluginHost host;
  Outcome started = PluginHostStart(&host);
  ReportOutcome(started);
  if (!OutcomeDone(started)) return 1;
  int status = jobs > 1 ? RunBatch(&host, c, o, inputs, outputs, jobs) : -1;
  if (status >= 0) {
    HostFilesEnd(&host.files);
    return status;
  }
  ProgressSetUp(o->quiet, true);  // one job, or no thread could start
  status = 0;
  for (int i = 0; i < inputs->count; i++) {
    ProgressBatch(i + 1, inputs->count);
    status = WorseStatus(status, RunOne(&host, c, o, inputs->names[i], c->converts ? outputs->names[i] : nullptr));
  }
  HostFilesEnd(&host.files);
  return status;
}

const Command *CommandNamed(const char *name) {
  for (const Command &c : COMMANDS)
    if (!strcmp(name, c.name)) return &c;
  return nullptr;
}

// The inputs and outputs of the names on the command line, then the run:
// its exit status.  A converting command without --out-dir takes IN OUT.
int Start(const Command *c, const CommandOptions *o, const char *const *names, int count) {
  NameList inputs = NameListEmpty(), outputs = NameListEmpty();
  int status = ExpandNames(names, count, &inputs) ? 0 : 1;
  int usage = 0;
  OutputPlan plan = {o->outDir, nullptr, o->to != OUTPUT_NONE ? o->to : c->toDefault, c->keepsType};
  char *single = nullptr;
  if (c->converts && !o->outDir && status == 0) {
    if (inputs.count != 2) usage = UsageError("%s: takes an input and an output file, or inputs and --out-dir DIR", c->name);
    else if (c->takesOutput && !c->takesOutput(inputs.names[1], o)) usage = UsageError(c->outputRule, inputs.names[1]);
    if (inputs.count == 2) plan.single = single = inputs.names[--inputs.count];
  }
  if (!usage && count == 0) usage = UsageError("%s: no input file", c->name);
  bool noPair = c->converts && !o->outDir && !plan.single;  // IN OUT lost to a pattern without matches
  CommandOptions options = *o;
  bool planned = !usage && !noPair && inputs.count > 0 &&
                 (!c->converts || PlanOutputs(&inputs, &plan, &outputs, &options.targetsNew));
  if (planned) status = WorseStatus(status, Run(c, &options, &inputs, &outputs));
  else if (!usage) status = 1;
  free(single);
  NameListFree(&inputs);
  NameListFree(&outputs);
  return usage ? usage : status;
}

}  // namespace

int main() {
  // Text lines end in LF alone, as on Linux (and as git prints on Windows):
  // the same bytes wherever rasconv runs and whatever reads them.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  InterruptReportWith(ReportInterrupted);
  // The wide command line: the ANSI argv holds look-alikes of names
  // outside the code page.
  Arguments args;
  if (!ArgumentsFromCommandLine(GetCommandLineW(), &args)) return 1;
  int argc = args.count;
  char **argv = args.values;
  int status = 0;
  const Command *c = argc < 2 ? nullptr : CommandNamed(argv[1]);
  usageOf = c;
  if (argc < 2) {
    status = UsageError("%s", "no command (info, check, decode, encode or repair)");
  } else if (args.invalid >= 0) {
    status = UsageError("%s: not valid Unicode (holds half a surrogate pair)", argv[args.invalid]);
  } else if (!strcmp(argv[1], "--version")) {
    TextPrint(stdout, "rasconv %s\n", RASCONV_VERSION);
  } else if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    PrintUsage(stdout, nullptr);
  } else if (!c) {
    status = UsageError("%s: unknown command", argv[1]);
  } else {
    CommandOptions o;
    const char **files = static_cast<const char **>(calloc(static_cast<size_t>(argc), sizeof(char *)));
    int count = 0;
    status = files ? ParseArguments(c, argc, argv, &o, files, &count) : 1;
    if (files && status == 0 && o.help) PrintUsage(stdout, c);  // COMMAND --help: that command's usage
    else if (files && status == 0) status = Start(c, &o, files, count);
    free(files);
  }
  ArgumentsFree(&args);
  return status;
}
