/*
 * AppenderPut drains only full pieces, so the caller must end with AppenderFlush to hand on a
 * shorter remainder. The first refused piece sets failed, which blocks further drains until
 * AppenderStart.
 */
#include "tools/rasconv/base/appender.h"

#include <string.h>

namespace {

bool Drain(Appender *a, const uint8_t *bytes, uint32_t count) {
  if (!a->failed && !a->drain(a->context, bytes, count)) a->failed = true;
  return !a->failed;
}

}  // namespace

void AppenderStart(Appender *a, uint8_t *buffer, uint32_t size, AppenderDrain drain, void *context) {
  a->buffer = buffer;
  a->size = size;
  a->used = 0;
  a->failed = false;
  a->drain = drain;
  a->context = context;
}

bool AppenderPut(Appender *a, const void *bytes, uint32_t count) {
  const uint8_t *in = static_cast<const uint8_t *>(bytes);
  while (count > 0 && !a->failed) {
    // With size 8, putting 20 bytes into an empty buffer drains 8 and 8 directly and buffers 4.
    // size must exceed 0, or count would never fall.
    if (a->used == 0 && count >= a->size) {
      Drain(a, in, a->size);
      in += a->size;
      count -= a->size;
      continue;
    }
    uint32_t room = a->size - a->used;
    uint32_t n = count < room ? count : room;
    memcpy(a->buffer + a->used, in, n);
    a->used += n;
    in += n;
    count -= n;
    if (a->used == a->size) AppenderFlush(a);
  }
  return !a->failed;
}

bool AppenderFlush(Appender *a) {
  uint32_t n = a->used;
  a->used = 0;
  return n == 0 ? !a->failed : Drain(a, a->buffer, n);
}
