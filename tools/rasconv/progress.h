// A progress line on stderr, shown only once a job has run for a second.
#ifndef RASCONV_PROGRESS_H
#define RASCONV_PROGRESS_H

#include <stdint.h>

struct Progress {
  const char *verb;  // "decoding", "encoding"
  const char *file;
  uint32_t start;
  int32_t shown;  // last percentage printed, -1 while nothing is shown
};

void ProgressStart(Progress *p, const char *verb, const char *file);
void ProgressUpdate(Progress *p, uint32_t done, uint32_t total);
void ProgressEnd(Progress *p);

#endif
