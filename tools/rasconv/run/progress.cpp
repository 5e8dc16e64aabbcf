#include "tools/rasconv/run/progress.h"

#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/run/text_out.h"

namespace {

bool barsOn = false;    // standard error is a console and the run is not quiet
bool imageBarsOn = false;
int32_t batchIndex = 1, batchCount = 1;
uint32_t batchStart = 0;  // a run of files shows its bar once the run has taken a second
bool batchShown = false;
bool lineOpen = false;  // a bar is on the terminal's last line, without its newline

// A file or a pipe takes no bar: it would fill a log with carriage returns.
bool ErrorIsConsole() {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

void Draw(const char *count, const char *verb, const char *file, int32_t percent, bool done) {
  const int WIDTH = 20;
  char bar[WIDTH + 1];
  int filled = percent * WIDTH / 100;
  for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '.';
  bar[WIDTH] = 0;
  TextPrint(stderr, "\rrasconv: %s%s%s%s [%s] %3d%%%s", count, verb, *file ? " " : "", file, bar, percent,
          done ? "\n" : "");
  fflush(stderr);
  lineOpen = !done;
  batchShown = true;
}

void Show(Progress *p, int32_t percent, bool done) {
  char count[32] = "";
  if (batchCount > 1) snprintf(count, sizeof count, "[%d/%d] ", batchIndex, batchCount);
  Draw(count, p->verb, p->file, percent, done);
}

bool Due(const Progress *p) {
  uint32_t now = GetTickCount();
  return now - p->start >= 1000 || (batchCount > 1 && (batchShown || now - batchStart >= 1000));
}

}  // namespace

void ProgressSetUp(bool quiet, bool imageBars) {
  barsOn = !quiet && ErrorIsConsole();
  imageBarsOn = barsOn && imageBars;
}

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
  if (!imageBarsOn || (p->shown < 0 && !Due(p))) return;
  int32_t percent = total ? static_cast<int32_t>(static_cast<uint64_t>(done) * 100 / total) : 100;
  if (percent == p->shown) return;
  uint32_t now = GetTickCount();  // a few updates a second
  if (p->shown >= 0 && now - p->last < 250) return;
  p->last = now;
  p->shown = percent;
  Show(p, percent, false);
}

void ProgressEnd(Progress *p) {
  if (!imageBarsOn || (p->shown < 0 && !Due(p))) return;
  Show(p, 100, true);
  p->shown = -1;
}

void ProgressFiles(Progress *p, int32_t done, int32_t count) {
  uint32_t now = GetTickCount();
  bool finished = done >= count;
  if (!barsOn || (p->shown < 0 && now - p->start < 1000)) return;
  if (!finished && p->shown >= 0 && now - p->last < 250) return;
  p->last = now;
  p->shown = count ? static_cast<int32_t>(static_cast<int64_t>(done) * 100 / count) : 100;
  char files[48];
  snprintf(files, sizeof files, "[%d/%d] ", done, count);
  Draw(files, p->verb, p->file, p->shown, finished);
}

void ProgressBreakLine() {
  if (!lineOpen) return;
  TextPrint(stderr, "\n");
  lineOpen = false;
}
