/*
 * Times work with the performance counter and prints the results beside memcpy references. Best is
 * the core: BestOfCalls and WarmCopySeconds hand it their work as a callback, while
 * FreshCopySeconds has its own loop because allocating and freeing must stay outside the timed
 * span. PrintLine judges a time against one of the two references, so these have to be measured
 * first, over the same byte count.
 */
#include "bench/common.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "boundary/hostkernel.h"
#include "support/plugin.h"

ThreadSettings BenchInit(MemFs &fs) {
  ThePlugin();
  Kernel::FillPattern(false);
  Kernel::FailAllocation(0);
  fs.logCalls = false;
  return fs.Settings();
}

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (double)now.QuadPart / (double)frequency.QuadPart;
}

double Best(int reps, const std::function<void()> &run) {
  double best = 1e30;
  for (int i = 0; i < reps; i++) {
    double t0 = Seconds();
    run();
    double t = Seconds() - t0;
    if (t < best) best = t;
  }
  return best;
}

int32_t BestOfCalls(int reps, const std::function<int32_t()> &call, double *seconds) {
  int32_t result = 1;
  *seconds = Best(reps, [&] {
    int32_t r = call();
    // A failure outlives later successes: runs giving 1, -7, 1 return -7.
    if (r != 1) result = r;
  });
  return result;
}

namespace {
volatile uint8_t sink;
}

double WarmCopySeconds(size_t bytes) {
  Bytes from(bytes, 0x3C), to(bytes, 0);
  double t = Best(5, [&] { memcpy(to.data(), from.data(), bytes); });
  // Storing one copied byte in a volatile keeps the optimizer from dropping the copies as unused.
  sink = to[bytes / 2];
  return t;
}

double FreshCopySeconds(size_t bytes) {
  Bytes from(bytes, 0x3C);
  double best = 1e30;
  for (int i = 0; i < 5; i++) {
    uint8_t *to = (uint8_t *)KernelAlloc((uint32_t)bytes);
    if (!to) return 0;
    double t0 = Seconds();
    memcpy(to, from.data(), bytes);
    double t = Seconds() - t0;
    sink = to[bytes / 2];
    KernelFree(to);
    if (t < best) best = t;
  }
  return best;
}

void PrintHeader(const char *title) {
  printf("%s\n", title);
  printf("%-34s %8s %10s %10s %10s %8s %8s %-11s  %s\n", "case", "MB", "MB/s", "warm MB/s", "fresh MB/s",
         "x warm", "x fresh", "goal", "");
}

void PrintLine(const BenchLine &l) {
  double mb = (double)l.bytes / 1e6;
  double ref = strcmp(l.goalReference, "warm") == 0 ? l.warm : l.fresh;
  // With a factor of 2.0 and a reference of 0.010 s, 0.020 s is still met and 0.021 s is missed.
  const char *verdict = l.goalFactor <= 0 ? "" : l.seconds <= l.goalFactor * ref ? "met" : "MISSED";
  char goal[32] = "-";
  if (l.goalFactor > 0) snprintf(goal, sizeof goal, "%.1fx %s", l.goalFactor, l.goalReference);
  printf("%-34s %8.1f %10.0f %10.0f %10.0f %8.2f %8.2f %-11s  %s %s\n", l.name.c_str(), mb, mb / l.seconds,
         mb / l.warm, mb / l.fresh, l.seconds / l.warm, l.seconds / l.fresh, goal, verdict,
         l.note.c_str());
  fflush(stdout);
}
