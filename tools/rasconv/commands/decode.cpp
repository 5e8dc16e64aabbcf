// decode: the file's analysis (its bytes read once, as check reads them,
// and served to the probe and the load from memory up to a size, let go
// before the load above it: whole_file.h), the probe, then one load with the
// summary it filled.  Decode streams: each row goes from the row callback through the
// output writer to the file, so that the converter holds a few rows of
// pixels whatever the image size.  The analysis has seen every pixel before
// the first row comes, so a 32-bit file's pad byte is placed by the whole
// image (pad_place.h).
#include <stdlib.h>
#include <string.h>

#include "sunraster/format.h"
#include "tools/rasconv/commands/check.h"
#include "tools/rasconv/commands/commands.h"
#include "tools/rasconv/commands/damage.h"
#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/writers/image_output.h"
#include "tools/rasconv/run/progress.h"
#include "tools/rasconv/host/whole_file.h"

namespace {

// A decode in progress: what the first row decides, and the output.
struct Decoding {
  PluginHost *host;
  const char *out;
  ImageOutputPlan plan;
  int32_t depth;
  bool alpha;    // --alpha: a 32-bit file's pad byte is alpha
  bool padLast;  // 32 bits: the pad byte last, by the data or --pad
  bool started;  // the first row came: the colours are known, the output made
  Colours colours;
  ImageOutput output;
  Progress progress;
};

// The palette comes with the first row: the load hands it over before.
bool Start(Decoding *d, const HostBitmap *bitmap) {
  d->started = true;
  uint8_t palette[256][3];
  int32_t count = d->depth <= 8 ? PluginPalette(d->host, bitmap, d->depth, palette) : 0;
  ColoursTake(&d->colours, d->depth, bitmap->colorOrder == 0, palette, count);
  d->colours.alpha = d->alpha && d->depth == 32;
  d->colours.padLast = d->padLast && d->depth == 32;
  return ImageOutputBegin(&d->output, d->out, &d->plan, &d->colours);
}

const int32_t STOP = 0;  // the row callback's result when the output failed

int32_t SUNRAS_CALL OnRow(FileSummary *, HostBitmap *bitmap, uint8_t *row, int32_t, int32_t index, int32_t,
                          uint32_t user) {
  Decoding *d = reinterpret_cast<Decoding *>(static_cast<uintptr_t>(user));
  if (!d->started && !Start(d, bitmap)) return STOP;
  if (index < 0 || static_cast<uint32_t>(index) >= d->plan.height) return RESULT_SUCCESS;
  if (!ImageOutputRow(&d->output, row)) return STOP;
  ProgressUpdate(&d->progress, static_cast<uint32_t>(index + 1), d->plan.height);
  return RESULT_SUCCESS;
}

// The defects of IN, and the refusal of a file too large or without pixel
// data (damage.h); the bytes the table serves from now on go to *served
// (ServeInput), for the caller to end.
Outcome Analyse(PluginHost *host, const char *in, const CommandOptions *o, Analysis *a, uint8_t **served) {
  uint8_t *data = nullptr;
  uint32_t size = 0, error = 0;
  if (!ReadWholeFile(&host->files, in, &data, &size, &error)) return Failed(CAUSE_CANNOT_OPEN, in, error);
  AnalyseRaster(data, size, a);
  *served = ServeInput(&host->files, in, data, size);
  AnalysisTakePad(a, o->pad);
  Outcome tooShort;
  if (ShortFileFailure(*a, size, in, &tooShort)) return tooShort;
  return DamageRefusal(*a, size, o->maxPixels, in);
}

// A 32-bit file read pad last, or as --pad says, is read so with a note.
void NamePad(const Analysis &a, int32_t depth, const char *in, const CommandOptions *o) {
  if (depth != 32 || (!a.padLast && o->pad == PAD_BY_DATA)) return;
  char note[sizeof a.defects[0].detail];
  PadNote(note, sizeof note, a.padLast, a.type == RT_FORMAT_RGB, o->pad != PAD_BY_DATA);
  Notice(in, "%s", note);
}

// The probe and the load, after the analysis.
Outcome Decode(PluginHost *host, const char *in, const char *out, const CommandOptions *o, const Analysis &analysis,
               const Outcome &analysed) {
  FileSummary summary;
  Outcome probed = OutcomeDone(analysed) ? PluginProbe(host, in, &summary) : analysed;
  if (!OutcomeDone(probed)) return probed;
  if (summary.width == 0 || summary.height == 0) return Failed(CAUSE_NO_PIXELS, in);
  bool damaged = AnalysisDamaged(analysis);
  if (damaged) NameDamage(analysis, in);
  if (damaged && o->strict) return Failed(CAUSE_DAMAGE_REFUSED, in);
  NamePad(analysis, summary.bitsPerPixel, in, o);

  Decoding d;
  memset(&d, 0, sizeof d);
  d.host = host;
  d.out = out;
  d.plan.kind = DecodeOutputKind(out, o);
  d.plan.width = static_cast<uint32_t>(summary.width);
  d.plan.height = static_cast<uint32_t>(summary.height);
  d.plan.level = o->fast ? 1 : 6;
  d.plan.threads = o->threads;
  d.plan.targetNew = o->targetsNew;
  d.depth = summary.bitsPerPixel;
  d.alpha = o->alpha;
  d.padLast = analysis.padLast;
  ProgressStart(&d.progress, "decoding", in);
  HostBitmap bitmap;
  int32_t result = PluginLoad(host, in, &summary, &bitmap, OnRow, &d);
  Outcome loaded = LoadOutcome(host, in, result, d.depth);
  if (!d.started) return OutcomeDone(loaded) ? Failed(CAUSE_NO_ROWS, in) : loaded;
  Outcome outcome = ImageOutputEnd(&d.output, loaded);
  ProgressEnd(&d.progress);
  outcome.damaged = damaged;
  return outcome;
}

}  // namespace

OutputKind DecodeOutputKind(const char *out, const CommandOptions *o) {
  if (o->to != OUTPUT_NONE) return o->to;
  if (!strcmp(out, "-")) return OUTPUT_PAM;
  return OutputKindOf(out);
}

Outcome CommandDecode(PluginHost *host, const char *in, const char *out, const CommandOptions *o) {
  Analysis analysis;
  uint8_t *served = nullptr;
  Outcome analysed = Analyse(host, in, o, &analysis, &served);
  Outcome decoded = Decode(host, in, out, o, analysis, analysed);
  ServeInputEnd(&host->files, served);
  return decoded;
}
