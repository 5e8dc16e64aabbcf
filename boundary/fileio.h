/* The routed file operations: every file access of the codec goes through
 * the calling thread's FileIoTable, with that table's user value appended.
 * Implemented by the per-thread runtime (threadrt/), or by an in-memory
 * stand-in in native test builds. */
#ifndef SUNRAS_FILEIO_H
#define SUNRAS_FILEIO_H

#include "host.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t FileOpen(const char *name, int32_t flags, int32_t mode);
int32_t FileRead(int32_t handle, void *buffer, int32_t count);
int32_t FileWrite(int32_t handle, const void *buffer, int32_t count);
int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin);
int32_t FileClose(int32_t handle);

#ifdef __cplusplus
}
#endif

#endif
