#ifndef SUNRAS_ATTACH_H
#define SUNRAS_ATTACH_H

#include <stdint.h>

extern volatile long AttachCount;

// The library's attach and detach notifications; always 1.  `ending` is
// DllMain's reserved word at process detach: non-zero when the process is
// ending rather than unloading the library.
int LibraryNotify(uint32_t reason, const void *ending);

#endif
