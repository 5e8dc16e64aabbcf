/*
 * Loads the DLL under test and the kernel DLL on first use and hands out typed pointers to their
 * functions. Resolve and the two loaders end the process with code 3 when something is missing, so
 * their callers need no null checks. Kernel::Function is the way round this for functions that may
 * be absent. Neither module is freed here, so the pointers kept in statics stay good.
 */
#include "support/plugin.h"

#include <stdio.h>
#include <stdlib.h>

#include "tools/hostkernel/instrument.h"

static void Die(const char *what) {
  fprintf(stderr, "test host: cannot resolve %s\n", what);
  exit(3);
}

// Nothing compares F with the export's real signature: a wrong type compiles and goes wrong only
// at the call.
template <typename F>
static F Resolve(HMODULE m, const char *name) {
  F f = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m, name)));
  if (!f) Die(name);
  return f;
}

const Plugin &ThePlugin() {
  // The lambda runs once, at the first call, and C++ makes other threads wait until it is done.
  static Plugin p = [] {
    Plugin q{};
    q.dll = LoadLibraryA("sunras.dll");
    if (!q.dll) Die("sunras.dll");
    q.info = Resolve<FltInfoFn>(q.dll, MAKEINTRESOURCEA(ORDINAL_INFO));
    q.load = Resolve<FltLoadFn>(q.dll, MAKEINTRESOURCEA(ORDINAL_LOAD));
    q.save = Resolve<FltSaveFn>(q.dll, MAKEINTRESOURCEA(ORDINAL_SAVE));
    q.dllMain = Resolve<BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID)>(q.dll, MAKEINTRESOURCEA(ORDINAL_DLLMAIN));
    return q;
  }();
  return p;
}

// The variable keeps its value afterwards, so a later test that needs the other path must call
// this again.
void ChooseCodecPathAgain(const char *value) {
  SetEnvironmentVariableA("SUNRAS_NO_SSE2", value);
  ThePlugin().dllMain(ThePlugin().dll, DLL_PROCESS_ATTACH, nullptr);
  // A non-null last argument is how Windows marks a detach at process end, as opposed to one
  // caused by FreeLibrary.
  ThePlugin().dllMain(ThePlugin().dll, DLL_PROCESS_DETACH, (LPVOID)1);
}

namespace {
HMODULE KernelModule() {
  static HMODULE m = [] {
    HMODULE h = LoadLibraryA(SUNRAS_KERNEL_DLL_NAME);
    if (!h) Die(SUNRAS_KERNEL_DLL_NAME);
    return h;
  }();
  return m;
}
template <typename F>
F K(const char *name) {
  return Resolve<F>(KernelModule(), name);
}
}  // namespace

namespace Kernel {
// Each of these wrappers looks its export up at its own first call, so a missing one stops the
// process only when a test uses it.
int32_t LiveBlocks() { static auto f = K<HkCountFn>("HkLiveBlocks"); return f(); }
int32_t LiveBytes() { static auto f = K<HkCountFn>("HkLiveBytes"); return f(); }
int32_t Allocations() { static auto f = K<HkCountFn>("HkAllocations"); return f(); }
void FailAllocation(int32_t n) { static auto f = K<HkSetFn>("HkFailAllocation"); f(n); }
void FillPattern(bool on) { static auto f = K<HkSetFn>("HkFillPattern"); f(on ? 1 : 0); }
int32_t StartupCount() { static auto f = K<HkCountFn>("HkStartupCount"); return f(); }
int32_t SetValueCount() { static auto f = K<HkCountFn>("HkSetValueCount"); return f(); }
int32_t LastSetValue() { static auto f = K<HkCountFn>("HkLastSetValue"); return f(); }
void ResetCounters() { static auto f = K<HkSetFn>("HkResetCounters"); f(0); }
int32_t IoCalls() { static auto f = K<HkCountFn>("HkIoCalls"); return f(); }
int32_t LastPalette(const HostBitmap *bitmap, uint8_t *entries, int32_t maxEntries) {
  static auto f = K<KernelGetPaletteFn>(KERNEL_NAME_GET_PALETTE);
  return f(bitmap, entries, maxEntries);
}
void *Function(const char *name) { return reinterpret_cast<void *>(GetProcAddress(KernelModule(), name)); }
}  // namespace Kernel

std::vector<int32_t> BlockLog() {
  // Goes through Kernel::Function because this export may be absent; the log is then empty.
  static HkBlockLogFn f = Kernel::Function<HkBlockLogFn>("HkBlockLog");
  std::vector<int32_t> log(256);
  int32_t n = f ? f(log.data(), (int32_t)log.size()) : 0;
  // Caps the log at the 256 entries there is room for, so a result of 300 does not add zeros at
  // the end.
  log.resize((size_t)(n < 256 ? n : 256));
  return log;
}

bool ClassRegistered() {
  WNDCLASSA wc;
  return GetClassInfoA(GetModuleHandleA(nullptr), "BrixGlobalHotKeyClass", &wc) != 0;
}
