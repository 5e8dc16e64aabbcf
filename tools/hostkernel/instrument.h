// Instrumentation of the stand-in host kernel library, exported by name.
// Hosts and tests reach it with GetProcAddress; see HostKernelProbe below.
#ifndef SUNRAS_HOSTKERNEL_INSTRUMENT_H
#define SUNRAS_HOSTKERNEL_INSTRUMENT_H

#include "boundary/host.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t(SUNRAS_CALL *HkCountFn)(void);
typedef void(SUNRAS_CALL *HkSetFn)(int32_t value);
typedef int32_t(SUNRAS_CALL *HkBlockLogFn)(int32_t *entries, int32_t maxEntries);
typedef int32_t(SUNRAS_CALL *HkPaletteFn)(const HostBitmap *bitmap, uint8_t *entries,
                                          int32_t maxEntries);

// The names: HkLiveBlocks, HkLiveBytes, HkAllocations (blocks handed out so
// far), HkFailAllocation(n) (the n-th allocation from now returns null; 0
// turns it off), HkFillPattern(on) (new KernelAlloc blocks are filled with
// 0xA5), HkLastPalette(bitmap, entries, max) (entry count of the palette last
// set for that bitmap, -1 when none), HkStartupCount, HkSetValueCount,
// HkLastSetValue, HkResetCounters, HkBlockLog(entries, max) (the sizes of the
// blocks handed out, +size, and freed, -size, in order since the last
// HkResetCounters; returns their count, of which the first 256 are kept),
// HkIoCalls (calls of the default file functions KernelOpen, KernelRead,
// KernelWrite, KernelSeek and KernelClose since the last HkResetCounters).

#ifdef __cplusplus
}
#endif

#endif
