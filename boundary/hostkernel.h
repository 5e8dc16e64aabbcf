/* sunras host kit: the host kernel library, as include/sunras/hostkernel.h
 * (the declarations sunras.dll itself is built with).
 *
 * Two separate parts:
 *
 * 1. The twelve services that sunras.dll imports by ordinal from its kernel
 *    library (hostkernel.dll unless the DLL was built for another name).  A
 *    host that ships its own kernel library exports these functions at these
 *    ordinals; the names below are for the host's source only, since the
 *    imports carry no names.  Every service is __stdcall.  host-guide.md says
 *    what each one must do.
 *
 * 2. Services of the kit's kernel library for its hosts, exported by name
 *    (GetProcAddress): reading back the palette that sunras.dll handed over
 *    for a bitmap.  Supported: a host that runs on the kit's kernel library
 *    may rely on them.  A kernel library of the host's own receives the
 *    palette in its KernelSetPalette and needs no such service.
 *
 * 3. The instrumentation of the stand-in kernel library that comes with the
 *    kit, exported by name (GetProcAddress).  It is meant for tests; a kernel
 *    library of the host's own has none of it.
 *
 * Plain C89 and C++98 and later; include host.h first or let this file do it. */
#ifndef SUNRAS_HOSTKERNEL_H
#define SUNRAS_HOSTKERNEL_H

#ifndef SUNRAS_HOST_H
#include "host.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- 1. Kernel services: the ordinals sunras.dll imports ---- */
enum {
  KERNEL_ORDINAL_SET_VALUE = 97,
  KERNEL_ORDINAL_GET_VALUE = 98,
  KERNEL_ORDINAL_SET_PALETTE = 126,
  KERNEL_ORDINAL_CLOSE = 176,
  KERNEL_ORDINAL_OPEN = 181,
  KERNEL_ORDINAL_READ = 182,
  KERNEL_ORDINAL_SEEK = 184,
  KERNEL_ORDINAL_WRITE = 185,
  KERNEL_ORDINAL_ALLOC = 282,
  KERNEL_ORDINAL_FREE = 283,
  KERNEL_ORDINAL_ALLOC_ZEROED = 285,
  KERNEL_ORDINAL_STARTUP = 327
};

/* A block of byteCount bytes, or null.  Contents undefined. */
void *SUNRAS_CALL KernelAlloc(uint32_t byteCount);                          /* 282 */
/* A zero-filled block of byteCount bytes, or null; `one` is always 1. */
void *SUNRAS_CALL KernelAllocZeroed(uint32_t byteCount, int32_t one);       /* 285 */
/* Releases a block of either allocator; never called with null. */
void SUNRAS_CALL KernelFree(void *block);                                   /* 283 */
/* Gives `bitmap` its own copy of entryCount (1 to 256) palette entries of 4
 * bytes (blue, green, red, 0).  `entries` is valid only during the call. */
void SUNRAS_CALL KernelSetPalette(HostBitmap *bitmap, const uint8_t *entries,
                                  int32_t entryCount);                      /* 126 */
/* The default file I/O of a settings record (see FileIoTable in host.h). */
int32_t SUNRAS_CALL KernelOpen(const char *name, int32_t flags, int32_t mode,
                               uint32_t user);                              /* 181 */
int32_t SUNRAS_CALL KernelRead(int32_t handle, void *buffer, int32_t count,
                               uint32_t user);                              /* 182 */
int32_t SUNRAS_CALL KernelWrite(int32_t handle, const void *buffer, int32_t count,
                                uint32_t user);                             /* 185 */
int32_t SUNRAS_CALL KernelSeek(int32_t handle, int32_t offset, int32_t origin,
                               uint32_t user);                              /* 184 */
int32_t SUNRAS_CALL KernelClose(int32_t handle, uint32_t user);             /* 176 */
/* The value a new per-thread settings record keeps as its kernelValue. */
uint32_t SUNRAS_CALL KernelGetValue(void);                                  /* 98 */
/* Receives the caller's kernelValue at every request with settings. */
void SUNRAS_CALL KernelSetValue(uint32_t value);                            /* 97 */
/* Called when the first settings record of a generation is made. */
void SUNRAS_CALL KernelStartup(void);                                       /* 327 */

/* ---- 2. Services of the kit's kernel library for hosts, by name ----
 *
 * The copy that KernelSetPalette made for `bitmap` (kept per bitmap address,
 * in 64 places; see host-guide.md): its entry count, or -1 when the kernel
 * holds none for that bitmap; up to maxEntries entries of 4 bytes (blue,
 * green, red, 0) are copied into `entries`, which may be null. */
typedef int32_t(SUNRAS_CALL *KernelGetPaletteFn)(const HostBitmap *bitmap, uint8_t *entries,
                                                 int32_t maxEntries);
/* Forgets the copy held for `bitmap` (KernelGetPalette then returns -1 for
 * it), as a host does when it releases or reuses the bitmap: 1 when there was
 * one, else 0. */
typedef int32_t(SUNRAS_CALL *KernelReleasePaletteFn)(const HostBitmap *bitmap);
#define KERNEL_NAME_GET_PALETTE "KernelGetPalette"
#define KERNEL_NAME_RELEASE_PALETTE "KernelReleasePalette"

/* ---- 3. Stand-in kernel instrumentation (tests only), by name ----
 *
 *   HkLiveBlocks()            HkCountFn     blocks handed out and not yet freed
 *   HkLiveBytes()             HkCountFn     their bytes
 *   HkAllocations()           HkCountFn     allocations asked for since loading
 *   HkFailAllocation(n)       HkSetFn       the n-th allocation from now returns
 *                                           null (once); 0 turns it off
 *   HkFillPattern(on)         HkSetFn       KernelAlloc fills new blocks with
 *                                           0xA5 (the default) or leaves them
 *   HkStartupCount()          HkCountFn     KernelStartup calls
 *   HkSetValueCount()         HkCountFn     KernelSetValue calls
 *   HkLastSetValue()          HkCountFn     the value of the last one
 *   HkResetCounters(0)        HkSetFn       clears the three counters above, the
 *                                           allocation fault, the block log and
 *                                           every palette copy
 *   HkBlockLog(e, max)        HkBlockLogFn  sizes of the blocks handed out (+size)
 *                                           and freed (-size) since the last
 *                                           HkResetCounters, in order; returns
 *                                           their count (the first 256 are kept)
 *   HkIoCalls()               HkCountFn     calls of the default file services
 *                                           (KernelOpen, KernelRead, KernelWrite,
 *                                           KernelSeek, KernelClose) since the
 *                                           last HkResetCounters
 */
typedef int32_t(SUNRAS_CALL *HkCountFn)(void);
typedef void(SUNRAS_CALL *HkSetFn)(int32_t value);
typedef int32_t(SUNRAS_CALL *HkBlockLogFn)(int32_t *entries, int32_t maxEntries);

#ifdef __cplusplus
}
#endif

#endif /* SUNRAS_HOSTKERNEL_H */
