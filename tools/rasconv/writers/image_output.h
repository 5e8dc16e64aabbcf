// The folder writers/: the images decode writes, PNG (filters, parallel
// deflate, the hold for late palettes) and netpbm, and the output that
// chooses between them.  Uses host/ (the colours of a loaded file), files/
// and base/.
//
// The image decode writes: a PNG or netpbm file (or standard output) made
// from the rows of a loaded Sun raster file and the colours they stand for,
// under a temporary name until it is complete (replace.h).
#ifndef RASCONV_IMAGE_OUTPUT_H
#define RASCONV_IMAGE_OUTPUT_H

#include <stdint.h>

#include "tools/rasconv/host/colours.h"
#include "tools/rasconv/base/outcome.h"
#include "tools/rasconv/files/outfile.h"
#include "tools/rasconv/writers/png_hold.h"
#include "tools/rasconv/writers/png_writer.h"
#include "tools/rasconv/writers/pnm_writer.h"
#include "tools/rasconv/files/replace.h"

struct ImageOutput {
  const char *name;  // the target, as messages name it
  OutputKind kind;
  const Colours *colours;
  uint32_t width, height;
  Replacement target;
  bool begun;  // target and file made: the end cleans them up
  OutFile file;
  PngWriter *png;
  bool held;          // the PNG waits in `hold` for its palette (png_hold.h)
  PngHold hold;
  int32_t highest;    // held: the highest index the rows use
  PnmFormat pnm;
  uint8_t *line;      // one output row, when the file's rows need converting
  Outcome failure;    // the output's own failure; CAUSE_NONE while it goes well
};

struct ImageOutputPlan {
  OutputKind kind;
  uint32_t width, height;
  int level;    // zlib's, for PNG
  int threads;  // deflate threads, for PNG
  bool targetNew;  // the run found the target missing (ReplacementBegin)
};

// Makes the output for the image of `colours` (kept for the calls after);
// false with w->failure set when that fails.
bool ImageOutputBegin(ImageOutput *w, const char *name, const ImageOutputPlan *plan, const Colours *colours);
// One row of the file (padded as loaded); false with w->failure set.
bool ImageOutputRow(ImageOutput *w, const uint8_t *row);
// The one end of a begun output: finished and moved over the target when
// `loaded` is done and the output has not failed, discarded otherwise.  The
// outcome: the output's failure, else `loaded`'s, else done.
Outcome ImageOutputEnd(ImageOutput *w, const Outcome &loaded);

#endif
