/* Services of the host kernel library, imported by ordinal (see
 * hostkernel.def beside this file).  All are stdcall. */
#ifndef SUNRAS_KERNEL_H
#define SUNRAS_KERNEL_H

#include "host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameter lists here must match hostkernel.h: on 32-bit x86 a stdcall callee pops its own
   arguments, so a mismatch unbalances the stack. */
void *SUNRAS_CALL KernelAlloc(uint32_t byteCount);                          /* 282 */
void *SUNRAS_CALL KernelAllocZeroed(uint32_t byteCount, int32_t one);       /* 285 */
/* Takes blocks of both allocators; callers test for null first, since the service is not required
   to accept it. */
void SUNRAS_CALL KernelFree(void *block);                                   /* 283 */
/* Reads 4 * entryCount bytes, so 256 entries need 1024; the caller may reuse the buffer
   afterwards. */
void SUNRAS_CALL KernelSetPalette(HostBitmap *bitmap, const uint8_t *entries,
                                  int32_t entryCount);                      /* 126 */
/* Failure is -1, not 0: a host may number its handles from 0, as minimal_host does. */
int32_t SUNRAS_CALL KernelOpen(const char *name, int32_t flags, int32_t mode,
                               uint32_t user);                              /* 181 */
int32_t SUNRAS_CALL KernelRead(int32_t handle, void *buffer, int32_t count,
                               uint32_t user);                              /* 182 */
int32_t SUNRAS_CALL KernelWrite(int32_t handle, const void *buffer, int32_t count,
                                uint32_t user);                             /* 185 */
/* Returns the new position from the file's start, or -1. */
int32_t SUNRAS_CALL KernelSeek(int32_t handle, int32_t offset, int32_t origin,
                               uint32_t user);                              /* 184 */
int32_t SUNRAS_CALL KernelClose(int32_t handle, uint32_t user);             /* 176 */
/* The result is kept per settings record and handed back through KernelSetValue. */
uint32_t SUNRAS_CALL KernelGetValue(void);                                  /* 98 */
void SUNRAS_CALL KernelSetValue(uint32_t value);                            /* 97 */
void SUNRAS_CALL KernelStartup(void);                                       /* 327 */

#ifdef __cplusplus
}
#endif

#endif
