#ifndef SUNRAS_ATTACH_H
#define SUNRAS_ATTACH_H

#include <stdint.h>

extern volatile long AttachCount;

// The library's attach and detach notifications; always 1.
int LibraryNotify(uint32_t reason);

#endif
