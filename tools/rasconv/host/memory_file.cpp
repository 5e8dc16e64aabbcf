/*
 * Reads and seeks over bytes held in memory, both working on the one position kept in the
 * MemoryFile.
 */
#include "tools/rasconv/host/memory_file.h"

#include <string.h>

#include "boundary/host.h"

uint32_t MemoryFileRead(MemoryFile *f, void *buffer, uint32_t count) {
  // A seek may leave the position past the end; a read there takes 0 bytes instead of wrapping
  // below zero.
  uint32_t left = f->position < f->size ? f->size - f->position : 0;
  uint32_t n = count < left ? count : left;
  if (n) memcpy(buffer, f->data + f->position, n);
  f->position += n;
  return n;
}

int32_t MemoryFileSeek(MemoryFile *f, int32_t offset, int32_t origin) {
  // The sum is taken in 64 bits, so that no offset can overflow before the range check.
  int64_t base = origin == SEEK_FROM_CURRENT ? f->position : origin == SEEK_FROM_END ? f->size : 0;
  int64_t at = base + offset;
  if (at < 0 || at > 0x7FFFFFFF) return -1;
  f->position = static_cast<uint32_t>(at);
  return static_cast<int32_t>(at);
}
