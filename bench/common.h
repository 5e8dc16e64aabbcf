// Shared parts of the benchmarks: timing, the memcpy references and the
// printed table.  Files, raster builders and the run-length encoder for test
// images come from the support kit (MemFs with its call log off).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "boundary/host.h"
#include "testkit/memfs.h"
#include "testkit/raster.h"
#include "testkit/requests.h"
#include "testkit/tokens.h"

// Turns off the stand-in kernel's fill pattern (it would add a pass over
// every new block) and the file set's call log (reads and writes are then
// plain copies, so the figures show the DLL's own work), and resolves the
// plugin.  Call once at the start; returns settings that reach `fs`.
ThreadSettings BenchInit(MemFs &fs);

double Seconds();
// The shortest of `reps` runs of `run`, in seconds.
double Best(int reps, const std::function<void()> &run);
// The same for an entry point call: 1 when every run returned 1, else the
// last other result; the shortest time goes to *seconds.
int32_t BestOfCalls(int reps, const std::function<int32_t()> &call, double *seconds);

// memcpy of `bytes` between two buffers already in use ("warm"), and into a
// buffer just obtained from the kernel allocator ("fresh": the copy pays for
// the first touch of every new page).  Best of a few runs, in seconds.
double WarmCopySeconds(size_t bytes);
double FreshCopySeconds(size_t bytes);

// One line of results: the case, its decoded or encoded byte count, the
// seconds it took, the two references and the goal (a limit on seconds as a
// multiple of one reference, "warm" or "fresh").
struct BenchLine {
  std::string name;
  size_t bytes;
  double seconds;
  double warm, fresh;
  const char *goalReference;  // "warm" or "fresh"
  double goalFactor;  // 0: no goal
  std::string note;
};
void PrintHeader(const char *title);
void PrintLine(const BenchLine &line);
