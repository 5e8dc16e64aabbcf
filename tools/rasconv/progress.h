// A progress bar on stderr, shown only once a job has run for a second; with
// several files it counts the files as well.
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

// The place of the current file in a run of several (index from 1); a run
// of one file shows no count.
void ProgressBatch(int32_t index, int32_t count);
void ProgressStart(Progress *p, const char *verb, const char *file);
void ProgressUpdate(Progress *p, uint32_t done, uint32_t total);
void ProgressEnd(Progress *p);
// Ends a bar's line that is still open, so that a message starts a line of its own.
void ProgressBreakLine();

#endif
