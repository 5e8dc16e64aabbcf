// Access to the real sunras.dll (by ordinal) and to the stand-in kernel's
// instrumentation (by name), loaded once per test process.
#pragma once

#include <windows.h>

#include <vector>

#include "boundary/host.h"

struct Plugin {
  HMODULE dll;
  FltInfoFn info;
  FltLoadFn load;
  FltSaveFn save;
  BOOL(WINAPI *dllMain)(HINSTANCE, DWORD, LPVOID);
};
const Plugin &ThePlugin();
// Sets SUNRAS_NO_SSE2 to `value` (null: unset) and has the loaded DLL choose
// its run-length path again: it chooses at process attach, so a further
// attach notification is sent, then the matching detach, one of process
// end, which releases nothing.
void ChooseCodecPathAgain(const char *value);

// The stand-in kernel's counters and switches.
namespace Kernel {
int32_t LiveBlocks();
int32_t LiveBytes();
int32_t Allocations();
void FailAllocation(int32_t n);  // the n-th allocation from now fails; 0 = off
void FillPattern(bool on);
int32_t StartupCount();
int32_t SetValueCount();
int32_t LastSetValue();
void ResetCounters();
// Calls of the kernel's default file functions since ResetCounters.
int32_t IoCalls();
// Entries (4 bytes each) of the palette last set for the bitmap; -1 when none.
int32_t LastPalette(const HostBitmap *bitmap, uint8_t *entries, int32_t maxEntries);

// A function of the stand-in kernel by name, or by ordinal through
// MAKEINTRESOURCEA; null when the kernel has none of that name.
void *Function(const char *name);
template <typename F>
F Function(const char *name) {
  return reinterpret_cast<F>(Function(name));
}
// KernelSetPalette, the service the DLL imports at that ordinal.
typedef void(SUNRAS_CALL *SetPaletteFn)(HostBitmap *bitmap, const uint8_t *entries, int32_t entryCount);
}  // namespace Kernel

// The kernel's block log since the last Kernel::ResetCounters: +size for a
// block handed out, -size for a block freed, in order.
std::vector<int32_t> BlockLog();

// The blocks one thread's record costs: the record and its registry entry.
const int32_t RECORD_BLOCKS = 2;
// And the settings slot, while any record lives.
const int32_t SLOT_BLOCKS = 1;

// The hot-key service's window class is registered in this process.
bool ClassRegistered();
