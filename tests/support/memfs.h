// In-memory files behind a FileIoTable of the test's own: every call is
// recorded, each function gets its own user value, and faults come on demand.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "boundary/host.h"

using Bytes = std::vector<uint8_t>;

struct IoCall {
  enum Op { Open, Read, Write, Seek, Close } op;
  int32_t handle;  // open: the flags
  int32_t a;       // open: mode; read/write: count; seek: offset
  int32_t b;       // seek: origin
  int32_t result;
  uint32_t user;
  bool operator==(const IoCall &o) const {
    return op == o.op && handle == o.handle && a == o.a && b == o.b && result == o.result;
  }
};
std::string Describe(const IoCall &c);
std::string Describe(const std::vector<IoCall> &calls);

class MemFs {
 public:
  std::map<std::string, Bytes> files;
  std::vector<IoCall> calls;

  // Faults, counted from 1 among calls of the same kind; 0 = none.
  bool failOpen = false;
  int shortReadAt = 0;   // that read delivers one byte less (at most)
  int failReadAt = 0;    // that read returns -1
  int shortWriteAt = 0;  // that write stores and reports one byte less
  int failWriteAt = 0;   // that write returns -1
  int zeroReadsFrom = 0; // from that read on, every read returns 0

  // A settings record whose table reaches this file system.
  ThreadSettings Settings(uint32_t kernelValue = 0x600D0001) const;
  // The user value that the table gives the function of the given kind.
  uint32_t UserValue(IoCall::Op op) const;

  // Forgets the recorded calls and restarts the fault counters.
  void ResetLog() {
    calls.clear();
    reads_ = writes_ = 0;
  }
  int OpenHandles() const { return (int)open_.size(); }
  int Count(IoCall::Op op) const;
  // Opens a file for a probe, outside the recorded calls; returns its handle.
  int32_t OpenDirect(const std::string &name);

  // Implementation, reached through the table.
  int32_t DoOpen(const char *name, int32_t flags, int32_t mode, uint32_t user);
  int32_t DoRead(int32_t h, void *buffer, int32_t count, uint32_t user);
  int32_t DoWrite(int32_t h, const void *buffer, int32_t count, uint32_t user);
  int32_t DoSeek(int32_t h, int32_t offset, int32_t origin, uint32_t user);
  int32_t DoClose(int32_t h, uint32_t user);

 private:
  struct Open_ {
    std::string name;
    int64_t pos;
  };
  std::map<int32_t, Open_> open_;
  int32_t nextHandle_ = 100;
  int reads_ = 0, writes_ = 0;
};
