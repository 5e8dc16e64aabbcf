// The run-length path of the loaded DLL, for benchmarks that time both
// (ChooseCodecPathAgain switches it).
#pragma once

#include <stdio.h>

#include <functional>
#include <string>

#include "bench/common.h"
#include "support/plugin.h"

// The shortest of `reps` calls on the portable path, as BestOfCalls times
// them; the DLL is back on its own choice afterwards.
inline int32_t PortableBestOfCalls(int reps, const std::function<int32_t()> &call, double *seconds) {
  ChooseCodecPathAgain("1");
  int32_t result = BestOfCalls(reps, call, seconds);
  ChooseCodecPathAgain(nullptr);
  return result;
}

// The note of a portable-path line: its time against the SSE2 path's, and
// the goal of staying within twice that.
inline std::string PortableNote(double portableSeconds, double sse2Seconds) {
  char s[96];
  double ratio = portableSeconds / sse2Seconds;
  snprintf(s, sizeof s, "(%.2f x the SSE2 time; goal 2 x: %s)", ratio, ratio <= 2.0 ? "met" : "MISSED");
  return s;
}
