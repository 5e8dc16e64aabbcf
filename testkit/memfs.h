// In-memory files behind a FileIoTable: every call can be recorded, each
// function of the table has its own user value, and faults come on demand.
// One instance serves one thread.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "boundary/host.h"
#include "testkit/bytes.h"
#include "testkit/io_table.h"

std::string Describe(const IoCall &c);
std::string Describe(const std::vector<IoCall> &calls);

// Faults, counted from 1 among calls of the same kind; 0 = none.
struct FaultSwitches {
  bool failOpen = false;
  int shortReadAt = 0;     // that read delivers one byte less (when it could deliver any)
  int failReadAt = 0;      // that read returns -1 and delivers nothing
  int shortWriteAt = 0;    // that write stores and reports one byte less
  int failWriteAt = 0;     // that write returns -1
  int zeroReadsFrom = 0;   // from that read on, every read returns 0
  int overReadAt = 0;      // that read delivers what it can and reports one byte more than asked
  int failReadMidwayAt = 0;  // that read delivers half of what it could, then returns -1
  int failSeekAt = 0;      // that seek returns -1 and leaves the position alone
};

class MemFs : public IoTarget, public FaultSwitches {
 public:
  std::map<std::string, Bytes> files;
  std::vector<IoCall> calls;
  // Off: calls are not recorded (benchmarks, fuzzing), counters still run.
  bool logCalls = true;
  // Faults that have fired since the last reset.
  int faultsFired = 0;

  // A settings record whose table reaches this file system.
  ThreadSettings Settings(uint32_t kernelValue = 0x600D0001) const;
  // Points a table at this file system.
  void Bind(FileIoTable *table) { BindIo(table, this); }
  // The user value that the table gives the function of the given kind.
  uint32_t UserValue(IoCall::Op op) const { return IoUserValue(this, op); }

  // Forgets every file, open handle, recorded call and fault.
  void Reset();
  // Turns every fault off and restarts the fault counters.
  void ResetFaults();
  // Forgets the recorded calls and restarts the fault counters.
  void ResetLog() {
    calls.clear();
    reads_ = writes_ = seeks_ = 0;
  }
  int OpenHandles() const { return (int)open_.size(); }  // direct ones included
  int DirectHandles() const;
  bool IsOpen(int32_t h) const { return open_.count(h) != 0; }
  bool IsDirect(int32_t h) const;
  int Count(IoCall::Op op) const;  // among the recorded calls
  int Reads() const { return reads_; }    // since the last reset
  int Writes() const { return writes_; }  // since the last reset
  // Opens a file for a probe, outside the recorded calls; returns its handle.
  int32_t OpenDirect(const std::string &name);
  // Closes such a handle, outside the recorded calls.
  void CloseDirect(int32_t h) { open_.erase(h); }

  // Implementation, reached through the table.
  int32_t DoOpen(const char *name, int32_t flags, int32_t mode, uint32_t user) override;
  int32_t DoRead(int32_t h, void *buffer, int32_t count, uint32_t user) override;
  int32_t DoWrite(int32_t h, const void *buffer, int32_t count, uint32_t user) override;
  int32_t DoSeek(int32_t h, int32_t offset, int32_t origin, uint32_t user) override;
  int32_t DoClose(int32_t h, uint32_t user) override;

 private:
  struct Open_ {
    std::string name;
    int64_t pos;
    bool direct;
  };
  // The open file a read or write of `count` bytes works on; null when the
  // call fails: a handle not open, a negative count, or its fault (`fail`).
  Open_ *Usable(int32_t h, int32_t count, bool fail);
  int32_t Log(const IoCall &call) {
    if (logCalls) calls.push_back(call);
    return call.result;
  }
  std::map<int32_t, Open_> open_;
  int32_t nextHandle_ = 100;
  int reads_ = 0, writes_ = 0, seeks_ = 0;
};
