// Bytes gathered into a buffer of the caller's and handed on in pieces of
// the buffer's size (the last piece may be shorter): an output file's
// writes, a PNG's IDAT chunks.  While the buffer is empty, whole pieces go
// on straight from the caller's bytes, uncopied.
#ifndef RASCONV_APPENDER_H
#define RASCONV_APPENDER_H

#include <stdint.h>

// Takes one piece; false stops the appender.
typedef bool (*AppenderDrain)(void *context, const uint8_t *bytes, uint32_t count);

struct Appender {
  uint8_t *buffer;  // size bytes, owned by the caller
  uint32_t size;
  uint32_t used;
  bool failed;
  AppenderDrain drain;
  void *context;
};

void AppenderStart(Appender *a, uint8_t *buffer, uint32_t size, AppenderDrain drain, void *context);
// False once a drain failed.
bool AppenderPut(Appender *a, const void *bytes, uint32_t count);
// Hands on what is buffered.
bool AppenderFlush(Appender *a);

#endif
