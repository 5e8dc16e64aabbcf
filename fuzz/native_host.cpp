// In-memory stand-in for the routed file operations (the support kit's file
// set, with its call log off) and the host kernel library.  Blocks come from malloc at exactly the size asked, so that the
// address sanitizer sees one byte past any work buffer.  One thread only.
#include "fuzz/native_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_set>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUNRAS_HAVE_ASAN 1
#endif
#endif
#ifndef SUNRAS_HAVE_ASAN
#define SUNRAS_HAVE_ASAN 0
#endif
#if SUNRAS_HAVE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "boundary/fileio.h"
#include "boundary/hostkernel.h"
#include "testkit/memfs.h"

namespace {

struct Palette {
  const HostBitmap *bitmap;
  int32_t count;
  uint8_t entries[256 * 4];
};

struct State {
  MemFs fs;
  int opens = 0, seeks = 0, closes = 0;
  std::vector<int32_t> writeCounts;
  bool faulted = false;
  int readWriteFaults = 0;  // the file set's faults seen by Watch
  int callsAfterFault = 0;
  std::unordered_set<void *> blocks;
  int32_t allocations = 0, failCountdown = 0;
  bool fullLimits = false;
  uint32_t allocationLimit = NativeHost::FUZZ_ALLOCATION_LIMIT;
  bool fillPattern = true;
  std::vector<Palette> palettes;
  int32_t paletteCalls = 0;
  uint64_t events = 0;
};
State *NewState() {
  State *s = new State;
  s->fs.logCalls = false;
  return s;
}
State &S() {
  static State *s = NewState();  // never destroyed: no order problems at exit
  return *s;
}

[[noreturn]] void Die(const char *what) {
  fprintf(stderr, "native host: %s\n", what);
  abort();
}

// A real read may fill, and a real write reads, the whole count: the buffer
// must hold it even when the file delivers less.
void CheckRange(const void *buffer, int32_t count, const char *what) {
#if SUNRAS_HAVE_ASAN
  if (count > 0 && __asan_region_is_poisoned(const_cast<void *>(buffer), (size_t)count)) {
    __asan_describe_address(const_cast<void *>(buffer));
    Die(what);
  }
#else
  (void)buffer, (void)count, (void)what;
#endif
}

void *Allocate(uint32_t size, bool zero) {
  State &s = S();
  s.events++;
  s.allocations++;
  if (s.failCountdown > 0 && --s.failCountdown == 0) return nullptr;
  if (size > s.allocationLimit) return nullptr;
  void *p = zero ? calloc(size ? size : 1, 1) : malloc(size ? size : 1);
  if (!p) return nullptr;
  if (!zero && s.fillPattern) memset(p, 0xA5, size);
  s.blocks.insert(p);
  return p;
}

}  // namespace

namespace NativeHost {

void Reset() {
  State &s = S();
  for (void *p : s.blocks) free(p);
  s.blocks.clear();
  s.fs.Reset();
  s.opens = s.seeks = s.closes = 0;
  s.writeCounts.clear();
  s.faulted = false;
  s.readWriteFaults = 0;
  s.callsAfterFault = 0;
  s.allocations = s.failCountdown = 0;
  s.allocationLimit = s.fullLimits ? FULL_ALLOCATION_LIMIT : FUZZ_ALLOCATION_LIMIT;
  s.fillPattern = true;
  s.palettes.clear();
  s.paletteCalls = 0;
  s.events = 0;
}

void PutFile(const char *name, const uint8_t *data, size_t size) {
  S().fs.files[name].assign(data, data + size);
}

const Bytes *GetFile(const char *name) {
  auto it = S().fs.files.find(name);
  return it == S().fs.files.end() ? nullptr : &it->second;
}

int32_t OpenDirect(const char *name) {
  if (!GetFile(name)) Die("OpenDirect of a missing file");
  return S().fs.OpenDirect(name);
}

void CloseDirect(int32_t handle) {
  if (!S().fs.IsDirect(handle)) Die("CloseDirect of a handle that is not open");
  S().fs.CloseDirect(handle);
}

bool IsOpen(int32_t handle) { return S().fs.IsOpen(handle); }

int OpenFiles() { return S().fs.OpenHandles() - S().fs.DirectHandles(); }

Faults &IoFaults() { return S().fs; }
int Opens() { return S().opens; }
int Reads() { return S().fs.Reads(); }
int Writes() { return S().fs.Writes(); }
int Seeks() { return S().seeks; }
int Closes() { return S().closes; }
int CallsAfterFault() { return S().callsAfterFault; }
const std::vector<int32_t> &WriteCounts() { return S().writeCounts; }

int32_t LiveBlocks() { return (int32_t)S().blocks.size(); }
int32_t Allocations() { return S().allocations; }
void FailAllocation(int32_t n) { S().failCountdown = n; }
void SetAllocationLimit(uint32_t bytes) { S().allocationLimit = bytes; }
uint32_t AllocationLimit() { return S().allocationLimit; }
void UseFullLimits(bool on) { S().fullLimits = on; }
bool FullLimits() { return S().fullLimits; }
void FillPattern(bool on) { S().fillPattern = on; }

int32_t LastPalette(const HostBitmap *bitmap, uint8_t *entries, int32_t maxEntries) {
  for (const Palette &p : S().palettes)
    if (p.bitmap == bitmap) {
      int32_t n = p.count < maxEntries ? p.count : maxEntries;
      if (entries && n > 0) memcpy(entries, p.entries, (size_t)n * 4);
      return p.count;
    }
  return -1;
}
int32_t PaletteCalls() { return S().paletteCalls; }

uint64_t Events() { return S().events; }

}  // namespace NativeHost

// ---- the routed file operations ----

int32_t FileOpen(const char *name, int32_t flags, int32_t mode) {
  State &s = S();
  s.events++;
  s.opens++;
  int32_t result = s.fs.DoOpen(name, flags, mode, 0);
  s.readWriteFaults = s.fs.faultsFired;  // a failed open is no read or write fault
  return result;
}

// Notes a read or write fault that fired in the call just made.
static int32_t Watch(State &s, int32_t result) {
  if (s.fs.faultsFired > s.readWriteFaults) s.faulted = true;
  s.readWriteFaults = s.fs.faultsFired;
  return result;
}

// A read or write after a read or write fault has fired is counted; the buffer must hold
// the whole count unless the call fails before touching it.
int32_t FileRead(int32_t handle, void *buffer, int32_t count) {
  State &s = S();
  s.events++;
  if (s.faulted) s.callsAfterFault++;
  if (s.fs.IsOpen(handle) && count >= 0 && s.fs.Reads() + 1 != s.fs.failReadAt)
    CheckRange(buffer, count, "FileRead into a buffer smaller than its count");
  return Watch(s, s.fs.DoRead(handle, buffer, count, 0));
}

int32_t FileWrite(int32_t handle, const void *buffer, int32_t count) {
  State &s = S();
  s.events++;
  s.writeCounts.push_back(count);
  if (s.faulted) s.callsAfterFault++;
  if (s.fs.IsOpen(handle) && count >= 0 && s.fs.Writes() + 1 != s.fs.failWriteAt)
    CheckRange(buffer, count, "FileWrite from a buffer smaller than its count");
  return Watch(s, s.fs.DoWrite(handle, buffer, count, 0));
}

int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin) {
  State &s = S();
  s.events++;
  s.seeks++;
  return s.fs.DoSeek(handle, offset, origin, 0);
}

int32_t FileClose(int32_t handle) {
  State &s = S();
  s.events++;
  s.closes++;
  // Closing the host's own handle, or one that is not open, is a fault of the codec.
  if (!s.fs.IsOpen(handle) || s.fs.IsDirect(handle)) Die("FileClose of a handle the codec did not open");
  return s.fs.DoClose(handle, 0);
}

// ---- the kernel services ----

extern "C" {

void *SUNRAS_CALL KernelAlloc(uint32_t byteCount) { return Allocate(byteCount, false); }
void *SUNRAS_CALL KernelAllocZeroed(uint32_t byteCount, int32_t) { return Allocate(byteCount, true); }

void SUNRAS_CALL KernelFree(void *block) {
  if (!block) return;
  State &s = S();
  s.events++;
  if (!s.blocks.erase(block)) Die("KernelFree of a block that is not live");
  free(block);
}

void SUNRAS_CALL KernelSetPalette(HostBitmap *bitmap, const uint8_t *entries, int32_t count) {
  State &s = S();
  s.paletteCalls++;
  if (count < 1 || count > 256) Die("KernelSetPalette with an entry count outside 1 to 256");
  Palette *p = nullptr;
  for (Palette &q : s.palettes)
    if (q.bitmap == bitmap) p = &q;
  if (!p) {
    s.palettes.push_back({});
    p = &s.palettes.back();
  }
  p->bitmap = bitmap;
  p->count = count;
  memcpy(p->entries, entries, (size_t)count * 4);  // the host takes its own copy
}

// The default I/O services of a new settings record; the native lane routes
// straight to the in-memory files.
int32_t SUNRAS_CALL KernelOpen(const char *name, int32_t flags, int32_t mode, uint32_t) {
  return FileOpen(name, flags, mode);
}
int32_t SUNRAS_CALL KernelRead(int32_t handle, void *buffer, int32_t count, uint32_t) {
  return FileRead(handle, buffer, count);
}
int32_t SUNRAS_CALL KernelWrite(int32_t handle, const void *buffer, int32_t count, uint32_t) {
  return FileWrite(handle, buffer, count);
}
int32_t SUNRAS_CALL KernelSeek(int32_t handle, int32_t offset, int32_t origin, uint32_t) {
  return FileSeek(handle, offset, origin);
}
int32_t SUNRAS_CALL KernelClose(int32_t handle, uint32_t) { return FileClose(handle); }

uint32_t SUNRAS_CALL KernelGetValue(void) { return 0x4B560001u; }
void SUNRAS_CALL KernelSetValue(uint32_t) {}
void SUNRAS_CALL KernelStartup(void) {}

}  // extern "C"
