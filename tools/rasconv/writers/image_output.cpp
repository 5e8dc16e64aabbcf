#include "tools/rasconv/writers/image_output.h"

#include <stdlib.h>
#include <string.h>

#include "sunraster/format.h"

namespace {

bool WriteOut(void *context, const void *bytes, uint32_t count) {
  return OutFileWrite(static_cast<OutFile *>(context), bytes, count);
}

// Why the output stopped: the file's own failure, or else memory that the
// writer lacked.
bool Fail(ImageOutput *w) {
  const OutFile &f = w->file;
  if (!f.failed) w->failure = Failed(CAUSE_NO_MEMORY, w->name);
  else w->failure = Failed(f.createFailed ? CAUSE_CANNOT_CREATE : CAUSE_CANNOT_WRITE, w->name, f.error);
  return false;
}

// An indexed PNG of the file's depth, a grey one for the grey ramp, colour
// at 24 and 32 bits.  A map shorter than the depth allows gets every entry
// of the depth (black beyond the map) while the rows come, then is cut to
// the map or the highest index used, whichever reaches further: pixels that
// outrun the map show black, as in every other output.
bool BeginPng(ImageOutput *w, const ImageOutputPlan *plan) {
  const Colours *c = w->colours;
  PngFormat f;
  memset(&f, 0, sizeof f);
  f.width = w->width;
  f.height = w->height;
  f.bitDepth = c->depth <= 8 ? c->depth : 8;
  f.colour = c->depth > 8 ? (c->alpha ? PNG_RGBA : PNG_RGB) : c->greyRamp ? PNG_GREY : PNG_INDEXED;
  f.paletteCount = c->count;
  memcpy(f.palette, c->palette, sizeof f.palette);
  w->held = f.colour == PNG_INDEXED && c->count < (1 << c->depth);
  if (w->held) f.paletteCount = 1 << c->depth;  // entries beyond the map are zero: black
  for (int32_t i = c->count; i < f.paletteCount; i++) memset(f.palette[i], 0, 3);
  w->highest = -1;
  PngCompression how = {plan->level, plan->threads, PNG_BLOCK_BYTES};
  w->png = w->held ? PngWriterBegin(&f, &how, PngHoldWrite, &w->hold) : PngWriterBegin(&f, &how, WriteOut, &w->file);
  if (!w->png) return Fail(w);
  if (c->depth <= 8 || (c->rgbOrder && c->depth == 24)) return true;  // rows go as they are
  uint32_t bytes = 0;  // colours reordered, red first, alpha last
  if (UnpaddedRowLength(c->alpha ? 32 : 24, static_cast<int32_t>(w->width), &bytes))
    w->line = static_cast<uint8_t *>(malloc(bytes));
  return w->line != nullptr || Fail(w);
}

bool BeginPnm(ImageOutput *w) {
  PnmFormatFor(&w->pnm, w->kind, w->colours, w->width, w->height);
  w->line = static_cast<uint8_t *>(malloc(w->pnm.lineBytes ? w->pnm.lineBytes : 1));
  if (!w->line) return Fail(w);
  return OutFileWrite(&w->file, w->pnm.header, w->pnm.headerBytes) || Fail(w);
}

// The PNG's row: indices and grey levels as stored, colours red first.
const uint8_t *PngLine(ImageOutput *w, const uint8_t *row) {
  const Colours *c = w->colours;
  if (w->held) {
    for (uint32_t x = 0; x < w->width; x++) {
      int32_t i = static_cast<int32_t>(RowPixelIndex(row, c->depth, static_cast<int32_t>(x)));
      if (i > w->highest) w->highest = i;
    }
  }
  if (!w->line) return row;
  const uint32_t size = c->alpha ? 4 : 3;
  for (uint32_t x = 0; x < w->width; x++) {
    uint8_t rgb[3];
    memcpy(w->line + size * x, ColourAt(c, row, static_cast<int32_t>(x), rgb), 3);
    if (c->alpha) w->line[size * x + 3] = AlphaAt(c, row, static_cast<int32_t>(x));
  }
  return w->line;
}

// Ends the PNG writer (and a held PNG) once every row is in; false on failure.
bool FinishPng(ImageOutput *w) {
  PngWriter *png = w->png;
  w->png = nullptr;
  if (!PngWriterFinish(png)) return Fail(w);
  if (!w->held) return true;
  int32_t entries = w->highest + 1 > w->colours->count ? w->highest + 1 : w->colours->count;
  return PngHoldRelease(&w->hold, entries, WriteOut, &w->file) || Fail(w);
}

}  // namespace

bool ImageOutputBegin(ImageOutput *w, const char *name, const ImageOutputPlan *plan, const Colours *colours) {
  memset(w, 0, sizeof *w);
  w->name = name;
  w->kind = plan->kind;
  w->colours = colours;
  w->width = plan->width;
  w->height = plan->height;
  w->failure = ReplacementBegin(&w->target, name, plan->targetNew);
  if (!OutcomeDone(w->failure)) return false;
  w->begun = true;
  void *temporary = ReplacementHandle(&w->target);  // written through the handle that made it
  if (temporary ? !OutFileAdopt(&w->file, temporary) : !OutFileOpen(&w->file, ReplacementPath(&w->target)))
    return Fail(w);
  return w->kind == OUTPUT_PNG ? BeginPng(w, plan) : BeginPnm(w);
}

bool ImageOutputRow(ImageOutput *w, const uint8_t *row) {
  if (w->kind == OUTPUT_PNG) return PngWriterRow(w->png, PngLine(w, row)) || Fail(w);
  PnmLine(&w->pnm, w->colours, row, w->line);
  return OutFileWrite(&w->file, w->line, w->pnm.lineBytes) || Fail(w);
}

Outcome ImageOutputEnd(ImageOutput *w, const Outcome &loaded) {
  bool keep = OutcomeDone(loaded) && OutcomeDone(w->failure);
  if (w->png && keep) keep = FinishPng(w);
  if (w->png) PngWriterAbandon(w->png);
  if (!OutFileClose(&w->file, keep) && keep) keep = Fail(w);
  Outcome written = OutcomeDone(w->failure) ? loaded : w->failure;
  if (w->begun) written = ReplacementEnd(&w->target, written);
  PngHoldFree(&w->hold);
  free(w->line);
  w->line = nullptr;
  return written;
}
