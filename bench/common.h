// Shared parts of the benchmarks: in-memory files behind a FileIoTable,
// timing, the memcpy references, a run-length encoder for test images, and
// the printed table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "boundary/host.h"

using Bytes = std::vector<uint8_t>;

// Files held in memory; reads and writes are plain copies, so the figures
// show the DLL's own work.  One instance per thread.
class BenchFs {
 public:
  // The file's bytes; a write past the end grows it.
  Bytes &File(const std::string &name) { return files_[Index(name)].bytes; }
  // A settings record whose table reaches this file system.
  ThreadSettings Settings();

  int32_t Open(const char *name, int32_t flags);
  int32_t Read(int32_t handle, void *buffer, int32_t count);
  int32_t Write(int32_t handle, const void *buffer, int32_t count);
  int32_t Seek(int32_t handle, int32_t offset, int32_t origin);
  int32_t Close(int32_t handle);

 private:
  struct Entry {
    std::string name;
    Bytes bytes;
  };
  struct Handle {
    int file;  // -1: closed
    int64_t pos;
  };
  int Index(const std::string &name);
  Handle *Find(int32_t handle);
  std::vector<Entry> files_;
  std::vector<Handle> handles_;
};

// Turns off the stand-in kernel's fill pattern (it would add a pass over
// every new block) and resolves the plugin.  Call once at the start.
void BenchInit();

double Seconds();
// The shortest of `reps` runs of `run`, in seconds.
double Best(int reps, const std::function<void()> &run);

// memcpy of `bytes` between two buffers already in use ("warm"), and into a
// buffer just obtained from the kernel allocator ("fresh": the copy pays for
// the first touch of every new page).  Best of a few runs, in seconds.
double WarmCopySeconds(size_t bytes);
double FreshCopySeconds(size_t bytes);

// Byte-encoded form of `data` (runs of 3 or more, and every 0x80, as runs).
Bytes EncodeRunsForBench(const uint8_t *data, size_t size);
// A Sun raster file: header, map, data.
Bytes BenchRaster(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, const Bytes &map,
                  const Bytes &data);

// One line of results: the case, its decoded or encoded byte count, the
// seconds it took, the two references and the goal (a limit on seconds as a
// multiple of one reference, "warm" or "fresh").
struct BenchLine {
  std::string name;
  size_t bytes;
  double seconds;
  double warm, fresh;
  const char *goalReference;  // "warm" or "fresh"
  double goalFactor;  // 0: no goal
  std::string note;
};
void PrintHeader(const char *title);
void PrintLine(const BenchLine &line);
