// Bytes held in memory and read like a file: the copies of the inputs that
// cannot seek (standard input, a pipe, a FIFO), since the plug-in seeks.
#ifndef RASCONV_MEMORY_FILE_H
#define RASCONV_MEMORY_FILE_H

#include <stdint.h>

struct MemoryFile {
  uint8_t *data;
  uint32_t size;
  uint32_t position;
};

// Up to `count` bytes from the read position; the number taken.
uint32_t MemoryFileRead(MemoryFile *f, void *buffer, uint32_t count);
// Moves the read position (origin as a seek function's); -1 outside 0 to
// 2^31 - 1.
int32_t MemoryFileSeek(MemoryFile *f, int32_t offset, int32_t origin);

#endif
