/*
 * Redraws one stderr line with a carriage return until a job ends. ProgressStart must fill the
 * caller's Progress first; ProgressUpdate and ProgressEnd then ask Due whether the job has earned
 * a bar, and draw through Show. Batch state and lineOpen are shared across jobs.
 */
#include "tools/rasconv/progress.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/text_out.h"

namespace {

int32_t batchIndex = 1, batchCount = 1;
uint32_t batchStart = 0;  // a run of files shows its bar once the run has taken a second
bool batchShown = false;
bool lineOpen = false;  // a bar is on the terminal's last line, without its newline

void Show(Progress *p, int32_t percent, bool done) {
  const int WIDTH = 20;
  char bar[WIDTH + 1];
  int filled = percent * WIDTH / 100;
  for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '.';
  bar[WIDTH] = 0;
  char count[32] = "";
  if (batchCount > 1) snprintf(count, sizeof count, "[%d/%d] ", batchIndex, batchCount);
  TextPrint(stderr, "\rrasconv: %s%s %s [%s] %3d%%%s", count, p->verb, p->file, bar, percent,
          done ? "\n" : "");
  fflush(stderr);
  lineOpen = !done;
  batchShown = true;
}

bool Due(const Progress *p) {
  uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps. Once one file of a run has drawn,
  // later files draw at once.
  return now - p->start >= 1000 || (batchCount > 1 && (batchShown || now - batchStart >= 1000));
}

}  // namespace

void ProgressBatch(int32_t index, int32_t count) {
  if (index <= 1) {
    batchStart = GetTickCount();
    batchShown = false;
  }
  batchIndex = index;
  batchCount = count;
}

void ProgressStart(Progress *p, const char *verb, const char *file) {
  p->verb = verb;
  p->file = file;
  p->start = GetTickCount();
  p->shown = -1;
}

void ProgressUpdate(Progress *p, uint32_t done, uint32_t total) {
  if (p->shown < 0 && !Due(p)) return;
  // Widened because done * 100 overflows 32 bits above 42949672; an empty job counts as complete.
  int32_t percent = total ? static_cast<int32_t>(static_cast<uint64_t>(done) * 100 / total) : 100;
  if (percent == p->shown) return;
  uint32_t now = GetTickCount();  // a few updates a second, also into a log file
  // ProgressStart leaves last unset, so shown must be tested first.
  if (p->shown >= 0 && now - p->last < 250) return;
  p->last = now;
  p->shown = percent;
  Show(p, percent, false);
}

void ProgressEnd(Progress *p) {
  if (p->shown < 0 && !Due(p)) return;
  // Draws 100 even if the last update was throttled.
  Show(p, 100, true);
  p->shown = -1;
}

void ProgressBreakLine() {
  if (!lineOpen) return;
  TextPrint(stderr, "\n");
  lineOpen = false;
}
