/*
 * Serves pixel bytes from a buffer that the caller must fill once with InputFill before the first
 * InputTake.
 */
#include "sunraster/input.h"

#include <string.h>

#include "boundary/fileio.h"

void InputFill(InputBuffer *in) {
  int32_t got = FileRead(in->handle, in->data, (int32_t)in->size);
  // A negative result counts as nothing read, and one above size is cut so the memset length
  // cannot wrap.
  uint32_t filled = got <= 0 ? 0 : (uint32_t)got > in->size ? in->size : (uint32_t)got;
  memset(in->data + filled, 0, in->size - filled);
  in->pos = 0;
}

void InputTake(InputBuffer *in, uint8_t *out, uint32_t count) {
  while (count > 0) {
    uint32_t span = in->size - in->pos;
    if (span > count) span = count;
    memcpy(out, in->data + in->pos, span);
    out += span;
    count -= span;
    in->pos += span;
    if (in->pos == in->size) InputFill(in);
  }
}
