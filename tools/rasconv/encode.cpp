// encode: the image read here, then saved through fltSave: the palette is
// chosen before the save, and each row is converted when the plug-in asks
// for it.
#include <string.h>

#include "tools/rasconv/commands.h"
#include "tools/rasconv/convert.h"
#include "tools/rasconv/image_file.h"
#include "tools/rasconv/plugin_save.h"
#include "tools/rasconv/progress.h"
#include "tools/rasconv/replace.h"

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

Outcome ReadFailed(const char *in, ImageStatus status, uint32_t error) {
  switch (status) {
    case IMAGE_CANNOT_OPEN: return Failed(CAUSE_CANNOT_OPEN, in, error);
    case IMAGE_NOT_RECOGNISED: return Failed(CAUSE_NOT_AN_IMAGE, in);
    case IMAGE_CORRUPT: return Failed(CAUSE_CORRUPT_IMAGE, in);
    default: return Failed(CAUSE_NO_MEMORY, in);
  }
}

// The image's pixels as the file gets them; the outcome names IN.
Outcome Prepare(PluginHost *host, const char *in, int32_t depth, Encoding *e, SaveSource *source) {
  uint32_t error = 0;
  ImageStatus status = ReadImage(&host->files, in, &e->image, &error);
  if (status != IMAGE_OK) return ReadFailed(in, status, error);
  if (depth == 0) depth = e->image.sourceDepth;
  // Indices that the depth cannot hold (or a colour depth) need the colours.
  const Image &image = e->image;
  bool expand = image.paletteCount > 0 && (depth > 8 || image.paletteCount > (1 << depth));
  if ((expand && !ImageExpandPalette(&e->image)) || !ConversionPrepare(&e->conversion, &e->image, depth))
    return Failed(CAUSE_NO_MEMORY, in);
  source->width = image.width;
  source->height = image.height;
  source->depth = depth;
  source->colorCount = e->conversion.colorCount;
  memcpy(source->palette, e->conversion.palette, sizeof source->palette);
  source->row = EncodeRow;
  source->context = e;
  return Done();
}

}  // namespace

Outcome CommandEncode(PluginHost *host, const char *in, const char *out, const CommandOptions *o) {
  Encoding e;
  memset(&e, 0, sizeof e);
  ProgressStart(&e.progress, "encoding", out);  // from the start: reading a large image counts too
  SaveSource source;
  Outcome outcome = Prepare(host, in, o->depth, &e, &source);
  bool prepared = OutcomeDone(outcome);
  Replacement target;  // the plug-in writes a temporary file, which replaces OUT once saved
  if (prepared) outcome = ReplacementBegin(&target, out);
  if (prepared && OutcomeDone(outcome)) {
    outcome = PluginSave(host, out, ReplacementPath(&target), &source, o->rle);
    outcome = ReplacementEnd(&target, outcome);
  }
  if (prepared) ProgressEnd(&e.progress);  // a file that cannot be read shows no finished bar
  ImageFree(&e.image);
  return outcome;
}
