// encode: the image read here, then saved through fltSave: the palette is
// chosen before the save, and each row is converted when the plug-in asks
// for it.
#include <string.h>

#include "tools/rasconv/commands/commands.h"
#include "tools/rasconv/colour/convert.h"
#include "tools/rasconv/readers/image_file.h"
#include "tools/rasconv/colour/image_reduce.h"
#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/host/plugin_save.h"
#include "tools/rasconv/run/progress.h"
#include "tools/rasconv/files/replace.h"

namespace {

struct Encoding {
  Image image;
  Conversion conversion;
  Progress progress;
};

void EncodeRow(void *context, int32_t y, uint8_t *out) {
  Encoding *e = static_cast<Encoding *>(context);
  ConversionRow(&e->conversion, y, out);
  ProgressUpdate(&e->progress, static_cast<uint32_t>(y + 1), static_cast<uint32_t>(e->image.height));
}

// The image read with the command's limits; a damaged image kept with
// --keep-damaged is named on standard error and marks the outcome.
Outcome Read(PluginHost *host, const char *in, const CommandOptions *o, Image *image) {
  ReadOptions options = {o->maxPixels, o->keepDamaged};
  ReadResult r;
  uint32_t error = 0;
  if (!ReadImage(&host->files, in, &options, image, &r, &error)) return Failed(CAUSE_CANNOT_OPEN, in, error);
  if (r.kind == READ_OK) return Done();
  if (r.padded) {
    Warning(in, "%s", r.cause);
    Outcome kept = Done();
    kept.damaged = true;
    return kept;
  }
  switch (r.kind) {
    case READ_NOT_THIS_FORMAT: return Failed(CAUSE_NOT_AN_IMAGE, in);
    case READ_NO_MEMORY: return Failed(CAUSE_NO_MEMORY, in);
    case READ_TOO_LARGE: return FailedWith(CAUSE_TOO_LARGE, in, "%s", r.cause);
    default: return FailedWith(CAUSE_UNREADABLE, in, "%s", r.cause);
  }
}

// The image's pixels as the file gets them; the outcome names IN.
Outcome Prepare(PluginHost *host, const char *in, const CommandOptions *o, Encoding *e, SaveSource *source) {
  Outcome read = Read(host, in, o, &e->image);
  if (!OutcomeDone(read)) return read;
  // An indexed image gets the least depth that holds its entries; others
  // the depth of their file.
  int32_t entries = ImageIndexEntries(&e->image);
  int32_t depth = o->depth ? o->depth : entries ? ReadIndexDepth(entries) : e->image.sourceDepth;
  // Indices that the depth cannot hold (or a colour depth) need the colours.
  const Image &image = e->image;
  bool expand = entries > 0 && (depth > 8 || entries > (1 << depth));
  if (expand && !ImageExpandPalette(&e->image)) return Failed(CAUSE_NO_MEMORY, in);
  // Colour at 4 or 8 bits: an adaptive palette, dithered unless --no-dither.
  bool reduce = (depth == 4 || depth == 8) && image.channels >= 3;
  if ((reduce && !ImageReduceColours(&e->image, 1 << depth, !o->noDither)) ||
      !ConversionPrepare(&e->conversion, &e->image, depth))
    return Failed(CAUSE_NO_MEMORY, in);
  source->width = image.width;
  source->height = image.height;
  source->depth = depth;
  source->colorCount = e->conversion.colorCount;
  memcpy(source->palette, e->conversion.palette, sizeof source->palette);
  source->row = EncodeRow;
  source->context = e;
  return read;
}

}  // namespace

Outcome CommandEncode(PluginHost *host, const char *in, const char *out, const CommandOptions *o) {
  Encoding e;
  memset(&e, 0, sizeof e);
  ProgressStart(&e.progress, "encoding", out);  // from the start: reading a large image counts too
  SaveSource source;
  Outcome outcome = Prepare(host, in, o, &e, &source);
  bool prepared = OutcomeDone(outcome);
  Replacement target;  // the plug-in writes a temporary file, which replaces OUT once saved
  bool damaged = outcome.damaged;
  if (prepared) outcome = ReplacementBegin(&target, out, o->targetsNew);
  if (prepared && OutcomeDone(outcome)) {
    // The plug-in's create of the temporary file gets the handle that made it.
    if (void *temporary = ReplacementHandle(&target))
      HostFilesServeOutput(&host->files, ReplacementPath(&target), temporary);
    outcome = PluginSave(host, out, ReplacementPath(&target), &source, o->rle);
    HostFilesServeOutputEnd(&host->files);
    outcome = ReplacementEnd(&target, outcome);
    outcome.damaged = damaged;
  }
  if (prepared) ProgressEnd(&e.progress);  // a file that cannot be read shows no finished bar
  ImageFree(&e.image);
  return outcome;
}
