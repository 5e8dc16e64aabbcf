// An in-memory file set that the codec's file calls on this thread reach
// (FileOpen, FileRead, ...) for as long as it lives.
#pragma once

#include "support/memfs.h"
#include "threadrt/settings.h"

struct AdoptedFiles {
  MemFs fs;
  ThreadSettings settings;
  AdoptedFiles() : settings(fs.Settings()) { AdoptSettings(&settings); }
  ~AdoptedFiles() { AdoptSettings(nullptr); }
  AdoptedFiles(const AdoptedFiles &) = delete;
  AdoptedFiles &operator=(const AdoptedFiles &) = delete;
};
