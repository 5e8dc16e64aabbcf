#include "tools/rasconv/progress.h"

#include <stdio.h>
#include <windows.h>

void ProgressStart(Progress *p, const char *verb, const char *file) {
  p->verb = verb;
  p->file = file;
  p->start = GetTickCount();
  p->shown = -1;
}

void ProgressUpdate(Progress *p, uint32_t done, uint32_t total) {
  if (p->shown < 0 && GetTickCount() - p->start < 1000) return;
  int32_t percent = total ? static_cast<int32_t>(static_cast<uint64_t>(done) * 100 / total) : 100;
  if (percent == p->shown) return;
  p->shown = percent;
  fprintf(stderr, "\rrasconv: %s %s: %3d%%", p->verb, p->file, percent);
  fflush(stderr);
}

void ProgressEnd(Progress *p) {
  if (p->shown < 0 && GetTickCount() - p->start < 1000) return;
  fprintf(stderr, "\rrasconv: %s %s: done\n", p->verb, p->file);
  p->shown = -1;
}
