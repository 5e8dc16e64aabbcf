// Stand-in for the host kernel library: process-heap memory with counters
// and fault injection, C-runtime file I/O, a per-process value, and a record
// of handed-over palettes.  A test and demo component.
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include "boundary/hostkernel.h"
#include "tools/hostkernel/instrument.h"

namespace {

// Allocate hands out the address just past this header, and KernelFree steps back by one header to
// find the size that it takes off liveBytes.
struct BlockHeader {  // 16 bytes keep the block 16-byte aligned
  uint32_t size;
  uint32_t magic;
  uint32_t pad[2];
};
// Written by Allocate and compared by KernelFree, which traps on a pointer that does not have it
// in front.
const uint32_t BLOCK_MAGIC = 0x5EB10C4Bu;

// failCountdown is armed only while above 0. A nonzero fillPattern makes Allocate fill blocks that
// were not asked for zeroed.
volatile LONG liveBlocks, liveBytes, allocations, failCountdown, fillPattern = 1;
volatile LONG startupCount, setValueCount, lastSetValue;
volatile LONG ioCalls;  // calls of the default file functions
volatile LONG kernelValue = 0x4B560001;

struct PaletteRecord {
  const HostBitmap *bitmap;
  int32_t count;
  uint8_t entries[256 * 4];
};
const int PALETTE_RECORDS = 64;
PaletteRecord palettes[PALETTE_RECORDS];
int nextPalette;
SRWLOCK paletteLock = SRWLOCK_INIT;

// The sizes of blocks handed out (+size) and freed (-size), in order, since
// the last HkResetCounters; the first BLOCK_LOG_SIZE are kept.
const int BLOCK_LOG_SIZE = 256;
// Goes on counting once the log is full, so it can exceed BLOCK_LOG_SIZE; readers must clamp it
// before indexing blockLog.
volatile LONG blockLogCount;
int32_t blockLog[BLOCK_LOG_SIZE];
void LogBlock(int32_t entry) {
  LONG i = InterlockedIncrement(&blockLogCount) - 1;
  if (i < BLOCK_LOG_SIZE) blockLog[i] = entry;
}

// Counts the attempt first, so failed requests show up in allocations but not in liveBlocks,
// liveBytes or the log. A size of 0 still yields a block that must be freed.
void *Allocate(uint32_t size, bool zero) {
  InterlockedIncrement(&allocations);
  LONG countdown = failCountdown;
  // With failCountdown at 3, two requests pass and the third returns null; the countdown then
  // rests at 0, which disarms it.
  if (countdown > 0 && InterlockedDecrement(&failCountdown) == 0) return nullptr;
  // Keeps size plus the 16-byte header within 32 bits, and size itself positive as a LONG for
  // liveBytes and as an int32_t for the log.
  if (size > 0x7FFFFFF0u) return nullptr;
  BlockHeader *h = (BlockHeader *)HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0,
                                            size + sizeof(BlockHeader));
  if (!h) return nullptr;
  h->size = size;
  h->magic = BLOCK_MAGIC;
  // A nonzero fill makes code that relies on fresh memory being zero show itself.
  if (!zero && fillPattern) memset(h + 1, 0xA5, size);
  InterlockedIncrement(&liveBlocks);
  InterlockedExchangeAdd(&liveBytes, (LONG)size);
  LogBlock((int32_t)size);
  return h + 1;
}

}  // namespace

extern "C" {

void *WINAPI KernelAlloc(uint32_t byteCount) { return Allocate(byteCount, false); }
void *WINAPI KernelAllocZeroed(uint32_t byteCount, int32_t) { return Allocate(byteCount, true); }

void WINAPI KernelFree(void *block) {
  if (!block) return;
  BlockHeader *h = (BlockHeader *)block - 1;
  if (h->magic != BLOCK_MAGIC) {
    OutputDebugStringA("hostkernel: KernelFree of a foreign block\n");
    __builtin_trap();
  }
  // Cleared before the memory goes back to the heap, so that a stale header no longer carries the
  // mark of a live block.
  h->magic = 0;
  InterlockedDecrement(&liveBlocks);
  InterlockedExchangeAdd(&liveBytes, -(LONG)h->size);
  LogBlock(-(int32_t)h->size);
  HeapFree(GetProcessHeap(), 0, h);
}

// Keeps a copy of at most 256 four-byte entries, so the caller's table need not outlive the call.
// Entries past count keep whatever the slot held before.
void WINAPI KernelSetPalette(HostBitmap *bitmap, const uint8_t *entries, int32_t count) {
  if (count < 0) count = 0;
  if (count > 256) count = 256;
  AcquireSRWLockExclusive(&paletteLock);
  // The bitmap's own record, else a free (released) one, else the oldest.
  PaletteRecord *own = nullptr, *unused = nullptr;
  // The scan does not stop at a free slot, because the bitmap's own record may come later and a
  // second record for it must not arise.
  for (PaletteRecord &p : palettes) {
    if (p.bitmap == bitmap) own = &p;
    else if (!unused && !p.bitmap) unused = &p;
  }
  // nextPalette advances only when the bitmap has no record and no slot is free: with 64 slots
  // taken, the first newcomer replaces slot 0 and the next one slot 1.
  PaletteRecord *r = own ? own : unused ? unused : &palettes[nextPalette++ % PALETTE_RECORDS];
  r->bitmap = bitmap;
  r->count = count;
  memcpy(r->entries, entries, (size_t)count * 4);
  ReleaseSRWLockExclusive(&paletteLock);
}

// Binary mode is forced, since text mode would translate line ends and change the bytes. The last
// argument is ignored here and in the other file functions, and ioCalls includes calls that fail.
int32_t WINAPI KernelOpen(const char *name, int32_t flags, int32_t mode, uint32_t) {
  InterlockedIncrement(&ioCalls);
  return _open(name, flags | _O_BINARY, mode);
}
int32_t WINAPI KernelRead(int32_t handle, void *buffer, int32_t count, uint32_t) {
  InterlockedIncrement(&ioCalls);
  return _read(handle, buffer, (unsigned)count);
}
int32_t WINAPI KernelWrite(int32_t handle, const void *buffer, int32_t count, uint32_t) {
  InterlockedIncrement(&ioCalls);
  return _write(handle, buffer, (unsigned)count);
}
int32_t WINAPI KernelSeek(int32_t handle, int32_t offset, int32_t origin, uint32_t) {
  InterlockedIncrement(&ioCalls);
  return _lseek(handle, offset, origin);
}
int32_t WINAPI KernelClose(int32_t handle, uint32_t) {
  InterlockedIncrement(&ioCalls);
  return _close(handle);
}

uint32_t WINAPI KernelGetValue(void) { return (uint32_t)kernelValue; }
void WINAPI KernelSetValue(uint32_t value) {
  InterlockedIncrement(&setValueCount);
  lastSetValue = (LONG)value;
  kernelValue = (LONG)value;
}
void WINAPI KernelStartup(void) { InterlockedIncrement(&startupCount); }

// ---- services for hosts: the palette copies read back ----
int32_t WINAPI KernelGetPalette(const HostBitmap *bitmap, uint8_t *entries, int32_t maxEntries) {
  // Stays -1 when the bitmap has no record, which tells that case from a recorded palette of 0
  // entries. Otherwise the full count is returned even if fewer were copied: 256 recorded and
  // maxEntries 16 copies 64 bytes and returns 256.
  int32_t count = -1;
  AcquireSRWLockShared(&paletteLock);
  for (PaletteRecord &p : palettes)
    if (p.bitmap == bitmap && bitmap) {
      count = p.count;
      int32_t n = count < maxEntries ? count : maxEntries;
      if (entries && n > 0) memcpy(entries, p.entries, (size_t)n * 4);
    }
  ReleaseSRWLockShared(&paletteLock);
  return count;
}

// Returns 1 when a record was freed, else 0. A null bitmap is refused because free slots hold null
// and would match it.
int32_t WINAPI KernelReleasePalette(const HostBitmap *bitmap) {
  int32_t released = 0;
  AcquireSRWLockExclusive(&paletteLock);
  for (PaletteRecord &p : palettes)
    if (p.bitmap == bitmap && bitmap) {
      p.bitmap = nullptr;
      p.count = 0;
      released = 1;
    }
  ReleaseSRWLockExclusive(&paletteLock);
  return released;
}

// ---- instrumentation ----
int32_t WINAPI HkLiveBlocks(void) { return liveBlocks; }
int32_t WINAPI HkLiveBytes(void) { return liveBytes; }
int32_t WINAPI HkAllocations(void) { return allocations; }
// 1 makes the next allocation fail; 0 disarms a pending failure.
void WINAPI HkFailAllocation(int32_t n) { failCountdown = n; }
void WINAPI HkFillPattern(int32_t on) { fillPattern = on; }
int32_t WINAPI HkStartupCount(void) { return startupCount; }
int32_t WINAPI HkSetValueCount(void) { return setValueCount; }
int32_t WINAPI HkLastSetValue(void) { return lastSetValue; }
// The live block and byte counts stay, since blocks may still be out and their frees will subtract
// from them. allocations, fillPattern and kernelValue are kept too.
void WINAPI HkResetCounters(int32_t) {
  startupCount = setValueCount = lastSetValue = 0;
  ioCalls = 0;
  failCountdown = 0;
  blockLogCount = 0;
  AcquireSRWLockExclusive(&paletteLock);
  memset(palettes, 0, sizeof palettes);
  ReleaseSRWLockExclusive(&paletteLock);
}
// Returns the number of events, not of entries copied: after 300 events at most 256 are copied and
// 300 comes back, which tells the caller that the log is incomplete.
int32_t WINAPI HkBlockLog(int32_t *entries, int32_t maxEntries) {
  LONG count = blockLogCount;
  LONG kept = count < BLOCK_LOG_SIZE ? count : BLOCK_LOG_SIZE;
  for (LONG i = 0; i < kept && i < maxEntries; ++i) entries[i] = blockLog[i];
  return count;
}

int32_t WINAPI HkIoCalls(void) { return ioCalls; }

}  // extern "C"
