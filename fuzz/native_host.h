// The host of the native lane: in-memory files behind the routed file
// operations (boundary/fileio.h) and the kernel services (boundary/hostkernel.h),
// with the counters and switches of the Windows stand-in: counted
// allocations, failure injection, a fill pattern, palette capture and the
// count of open files, plus I/O faults and an event counter.
#ifndef SUNRAS_FUZZ_NATIVE_HOST_H
#define SUNRAS_FUZZ_NATIVE_HOST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "boundary/host.h"
#include "testkit/memfs.h"

namespace NativeHost {

using Bytes = ::Bytes;

// Forgets every file, counter, fault and palette; limits back to defaults.
void Reset();

// ---- files ----
void PutFile(const char *name, const uint8_t *data, size_t size);
// Null when there is no such file.
const Bytes *GetFile(const char *name);
// Opens a file outside the routed operations (the host's own handle, as a
// host hands it to the probe); not counted in OpenFiles and not an event.
int32_t OpenDirect(const char *name);
void CloseDirect(int32_t handle);
bool IsOpen(int32_t handle);
// Files opened through FileOpen and not yet closed.
int OpenFiles();

// Faults of the in-memory file set (testkit/memfs.h), counted from 1 among
// routed calls of the same kind since Reset; 0 is none.
using Faults = FaultSwitches;
Faults &IoFaults();
// Routed calls so far, by kind.
int Opens();
int Reads();
int Writes();
int Seeks();
int Closes();
// Byte counts asked by the routed writes, in order.
const std::vector<int32_t> &WriteCounts();
// Routed reads and writes made after a faulted read or write.
int CallsAfterFault();

// ---- memory ----
int32_t LiveBlocks();
int32_t Allocations();  // blocks asked for since Reset, failed ones included
// The n-th allocation from now returns null; 0 turns it off.
void FailAllocation(int32_t n);
// Requests above this many bytes return null, as a host out of memory.
// After Reset: FUZZ_ALLOCATION_LIMIT, so that an input declaring a large
// image fails fast, as in a host with a memory limit; with full limits
// FULL_ALLOCATION_LIMIT.
const uint32_t FUZZ_ALLOCATION_LIMIT = 32u << 10;
const uint32_t FULL_ALLOCATION_LIMIT = 256u << 20;
void SetAllocationLimit(uint32_t bytes);
uint32_t AllocationLimit();
// Full limits for the large images the fuzzer does not reach (the native
// tests run every input with them too); kept across Reset.
void UseFullLimits(bool on);
bool FullLimits();
// New KernelAlloc blocks are filled with 0xA5 (on after Reset).
void FillPattern(bool on);

// ---- palette ----
// Entries (4 bytes each) of the palette last set for the bitmap, copied into
// `entries` up to `maxEntries`; the entry count, or -1 when none was set.
int32_t LastPalette(const HostBitmap *bitmap, uint8_t *entries, int32_t maxEntries);
int32_t PaletteCalls();

// Every routed file operation, allocation and free counts one event; a
// harness compares counts to learn that nothing happened after a point.
uint64_t Events();

}  // namespace NativeHost

#endif
