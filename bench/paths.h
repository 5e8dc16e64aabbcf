// The run-length path of the loaded DLL, for benchmarks that time both: the
// DLL chooses its path at process attach from SUNRAS_NO_SSE2, so a further
// attach notification with the switch set chooses again (and the matching
// detach, one of process end, releases nothing).
#pragma once

#include <stdio.h>

#include <functional>
#include <string>

#include "bench/common.h"
#include "support/plugin.h"

inline void BenchUsePortablePath(bool portable) {
  SetEnvironmentVariableA("SUNRAS_NO_SSE2", portable ? "1" : nullptr);
  ThePlugin().dllMain(ThePlugin().dll, DLL_PROCESS_ATTACH, nullptr);
  ThePlugin().dllMain(ThePlugin().dll, DLL_PROCESS_DETACH, (LPVOID)1);
}

// The shortest of `reps` calls on the portable path, as BestOfCalls times
// them; the DLL is back on its own choice afterwards.
inline int32_t PortableBestOfCalls(int reps, const std::function<int32_t()> &call, double *seconds) {
  BenchUsePortablePath(true);
  int32_t result = BestOfCalls(reps, call, seconds);
  BenchUsePortablePath(false);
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
