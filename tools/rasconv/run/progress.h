// A progress bar on standard error, only when it is a console (under Wine a
// terminal is one) and the run is not quiet; shown once a job has run for a
// second.  With several files it counts the files as well.  A run on one
// thread shows each image's bar; a run on several threads shows one bar for
// the files done, drawn by the run's main thread.
#ifndef RASCONV_PROGRESS_H
#define RASCONV_PROGRESS_H

#include <stdint.h>

struct Progress {
  const char *verb;  // "decoding", "encoding"
  const char *file;
  uint32_t start;
  uint32_t last;  // when the bar was last drawn
  int32_t shown;  // last percentage printed, -1 while nothing is shown
};

// Before the run: whether bars are drawn at all, and whether images have
// their own (the run's files are done one at a time, on the main thread).
void ProgressSetUp(bool quiet, bool imageBars);
// The place of the current file in a run of several (index from 1); a run
// of one file shows no count.
void ProgressBatch(int32_t index, int32_t count);
void ProgressStart(Progress *p, const char *verb, const char *file);
void ProgressUpdate(Progress *p, uint32_t done, uint32_t total);
void ProgressEnd(Progress *p);
// A run on several threads: `done` of `count` files finished and printed.
void ProgressFiles(Progress *p, int32_t done, int32_t count);
// Ends a bar's line that is still open, so that a message starts a line of its own.
void ProgressBreakLine();

#endif
