// A directory made with every missing directory above it (`--out-dir a/b/c`
// where `a` is missing), as `mkdir -p` does.
#ifndef RASCONV_DIRECTORY_H
#define RASCONV_DIRECTORY_H

#include <stdint.h>
#include <wchar.h>

// `path` as WidePath gives it; false with *error set to the system error of
// the directory that could not be made.  `path` is left as it was.
bool DirectoryMake(wchar_t *path, uint32_t *error);

#endif
