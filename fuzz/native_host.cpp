// In-memory stand-in for the routed file operations and the host kernel
// library.  Blocks come from malloc at exactly the size asked, so that the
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
#include "boundary/kernel.h"

namespace {

const uint32_t DEFAULT_ALLOCATION_LIMIT = 256u << 20;

struct File {
  std::string name;
  NativeHost::Bytes data;
};
struct Handle {
  int32_t handle;
  size_t file;
  int64_t pos;
  bool direct;
};
struct Palette {
  const HostBitmap *bitmap;
  int32_t count;
  uint8_t entries[256 * 4];
};

struct State {
  std::vector<File> files;
  std::vector<Handle> handles;
  int32_t nextHandle = 100;
  NativeHost::Faults faults{};
  int opens = 0, reads = 0, writes = 0, seeks = 0, closes = 0;
  std::vector<int32_t> writeCounts;
  bool faulted = false;
  int callsAfterFault = 0;
  std::unordered_set<void *> blocks;
  int32_t allocations = 0, failCountdown = 0;
  uint32_t allocationLimit = DEFAULT_ALLOCATION_LIMIT;
  bool fillPattern = true;
  std::vector<Palette> palettes;
  int32_t paletteCalls = 0;
  uint64_t events = 0;
};
State &S() {
  static State *s = new State;  // never destroyed: no order problems at exit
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

File *FindFile(const char *name) {
  for (File &f : S().files)
    if (f.name == name) return &f;
  return nullptr;
}

Handle *FindHandle(int32_t h) {
  for (Handle &x : S().handles)
    if (x.handle == h) return &x;
  return nullptr;
}

int32_t NewHandle(size_t file, bool direct) {
  int32_t h = S().nextHandle++;
  S().handles.push_back({h, file, 0, direct});
  return h;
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
  s.files.clear();
  s.handles.clear();
  s.nextHandle = 100;
  s.faults = Faults{};
  s.opens = s.reads = s.writes = s.seeks = s.closes = 0;
  s.writeCounts.clear();
  s.faulted = false;
  s.callsAfterFault = 0;
  s.allocations = s.failCountdown = 0;
  s.allocationLimit = DEFAULT_ALLOCATION_LIMIT;
  s.fillPattern = true;
  s.palettes.clear();
  s.paletteCalls = 0;
  s.events = 0;
}

void PutFile(const char *name, const uint8_t *data, size_t size) {
  File *f = FindFile(name);
  if (!f) {
    S().files.push_back({name, {}});
    f = &S().files.back();
  }
  f->data.assign(data, data + size);
}

const Bytes *GetFile(const char *name) {
  File *f = FindFile(name);
  return f ? &f->data : nullptr;
}

int32_t OpenDirect(const char *name) {
  if (!FindFile(name)) Die("OpenDirect of a missing file");
  return NewHandle((size_t)(FindFile(name) - S().files.data()), true);
}

void CloseDirect(int32_t handle) {
  std::vector<Handle> &hs = S().handles;
  for (size_t i = 0; i < hs.size(); i++)
    if (hs[i].handle == handle && hs[i].direct) {
      hs.erase(hs.begin() + (long)i);
      return;
    }
  Die("CloseDirect of a handle that is not open");
}

bool IsOpen(int32_t handle) { return FindHandle(handle) != nullptr; }

int OpenFiles() {
  int n = 0;
  for (const Handle &h : S().handles) n += !h.direct;
  return n;
}

Faults &IoFaults() { return S().faults; }
int Opens() { return S().opens; }
int Reads() { return S().reads; }
int Writes() { return S().writes; }
int Seeks() { return S().seeks; }
int Closes() { return S().closes; }
int CallsAfterFault() { return S().callsAfterFault; }
const std::vector<int32_t> &WriteCounts() { return S().writeCounts; }

int32_t LiveBlocks() { return (int32_t)S().blocks.size(); }
int32_t Allocations() { return S().allocations; }
void FailAllocation(int32_t n) { S().failCountdown = n; }
void SetAllocationLimit(uint32_t bytes) { S().allocationLimit = bytes; }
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
  (void)mode;
  if (s.faults.failOpen || !name) return -1;
  File *f = FindFile(name);
  if (!f) {
    if (!(flags & OPEN_CREATE)) return -1;
    s.files.push_back({name, {}});
    f = &s.files.back();
  }
  return NewHandle((size_t)(f - s.files.data()), false);
}

int32_t FileRead(int32_t handle, void *buffer, int32_t count) {
  State &s = S();
  s.events++;
  int n = ++s.reads;
  if (s.faulted) s.callsAfterFault++;
  Handle *h = FindHandle(handle);
  if (!h || count < 0) return -1;
  if (n == s.faults.failReadAt) {
    s.faulted = true;
    return -1;
  }
  const NativeHost::Bytes &data = s.files[h->file].data;
  int64_t avail = (int64_t)data.size() - h->pos;
  if (avail < 0) avail = 0;
  int64_t take = count < avail ? count : avail;
  if (n == s.faults.shortReadAt && take > 0) {
    take--;
    s.faulted = true;
  }
  CheckRange(buffer, count, "FileRead into a buffer smaller than its count");
  if (take > 0) memcpy(buffer, data.data() + h->pos, (size_t)take);
  h->pos += take;
  return (int32_t)take;
}

int32_t FileWrite(int32_t handle, const void *buffer, int32_t count) {
  State &s = S();
  s.events++;
  int n = ++s.writes;
  s.writeCounts.push_back(count);
  if (s.faulted) s.callsAfterFault++;
  Handle *h = FindHandle(handle);
  if (!h || count < 0) return -1;
  if (n == s.faults.failWriteAt) {
    s.faulted = true;
    return -1;
  }
  int64_t put = count;
  if (n == s.faults.shortWriteAt && put > 0) {
    put--;
    s.faulted = true;
  }
  CheckRange(buffer, count, "FileWrite from a buffer smaller than its count");
  NativeHost::Bytes &data = s.files[h->file].data;
  if ((int64_t)data.size() < h->pos + put) data.resize((size_t)(h->pos + put));
  if (put > 0) memcpy(data.data() + h->pos, buffer, (size_t)put);
  h->pos += put;
  return (int32_t)put;
}

int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin) {
  State &s = S();
  s.events++;
  s.seeks++;
  Handle *h = FindHandle(handle);
  if (!h) return -1;
  int64_t size = (int64_t)s.files[h->file].data.size();
  int64_t base = origin == SEEK_FROM_START ? 0 : origin == SEEK_FROM_CURRENT ? h->pos : size;
  int64_t pos = base + offset;
  if (origin < 0 || origin > 2 || pos < 0 || pos > 0x7FFFFFFF) return -1;
  h->pos = pos;
  return (int32_t)pos;
}

int32_t FileClose(int32_t handle) {
  State &s = S();
  s.events++;
  s.closes++;
  std::vector<Handle> &hs = s.handles;
  for (size_t i = 0; i < hs.size(); i++)
    if (hs[i].handle == handle && !hs[i].direct) {
      hs.erase(hs.begin() + (long)i);
      return 0;
    }
  // Closing the host's own handle, or one that is not open, is a fault of the codec.
  Die("FileClose of a handle the codec did not open");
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
