// What a name stands for before rasconv reads or writes it: nothing yet, a
// disk file, a directory or a device (a pipe, a FIFO, a character device
// such as NUL).  A symbolic link counts as what it leads to, and the final
// path says where that is.
#ifndef RASCONV_PATH_FACTS_H
#define RASCONV_PATH_FACTS_H

#include <stdint.h>
#include <wchar.h>

enum PathKind {
  PATH_MISSING,    // no such file (or no such directory above it)
  PATH_FILE,
  PATH_DIRECTORY,
  PATH_DEVICE,
  PATH_UNKNOWN,    // cannot be told: `error`
};

struct PathFacts {
  PathKind kind;
  uint32_t attributes;  // PATH_FILE, PATH_DIRECTORY: FILE_ATTRIBUTE_*
  wchar_t *finalPath;   // PATH_FILE, PATH_DIRECTORY: the full path with
                        // every link resolved (from malloc), or null when
                        // the system cannot say
  uint32_t error;       // PATH_UNKNOWN: the system error
};

// Looks without reading or writing; a FIFO is not even opened.
PathFacts PathFactsOf(const wchar_t *path);
void PathFactsFree(PathFacts *facts);

#endif
