// A directory made with every missing directory above it (`--out-dir a/b/c`
// where `a` is missing), as `mkdir -p` does; and whether one holds anything.
#ifndef RASCONV_DIRECTORY_H
#define RASCONV_DIRECTORY_H

#include <stdint.h>
#include <wchar.h>

// `path` as WidePath gives it; false with *error set to the system error of
// the directory that could not be made.  `path` is left as it was.
bool DirectoryMake(wchar_t *path, uint32_t *error);

// Whether the directory `path` (as WidePath gives it) is missing or holds
// nothing, so that no name in it can be there yet; false when it cannot be
// told.
bool DirectoryHoldsNothing(const wchar_t *path);

#endif
