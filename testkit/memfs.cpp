/*
 * Keeps files as byte vectors in a map and serves the table calls on them. An open hands out a
 * number that leads to a name and a position; reads, writes and seeks look that number up, work on
 * the bytes stored under the name and move the position. Reads, writes and seeks are counted as
 * they arrive, and a fault fires when its switch equals the count. Each table call ends in Log,
 * whether it succeeded or not.
 */
#include "testkit/memfs.h"

#include <string.h>

#include <sstream>

std::string Describe(const IoCall &c) {
  static const char *names[] = {"open", "read", "write", "seek", "close"};
  std::ostringstream s;
  s << names[c.op] << "(" << c.handle;
  if (c.op != IoCall::Close) s << "," << c.a;
  if (c.op == IoCall::Seek) s << "," << c.b;
  s << ")=" << c.result;
  return s.str();
}

std::string Describe(const std::vector<IoCall> &calls) {
  std::string s;
  for (const IoCall &c : calls) s += Describe(c) + " ";
  return s;
}

ThreadSettings MemFs::Settings(uint32_t kernelValue) const {
  ThreadSettings s;
  memset(&s, 0, sizeof s);
  // BindIo needs a non-const target because calls through the table change files, positions and
  // counters; the object itself must not be const.
  BindIo(&s.io, const_cast<MemFs *>(this));
  s.kernelValue = kernelValue;
  return s;
}

void MemFs::Reset() {
  files.clear();
  open_.clear();
  nextHandle_ = 100;
  ResetLog();
  ResetFaults();
}

void MemFs::ResetFaults() {
  // Assigns only the base part from a fresh FaultSwitches, which brings back its default values
  // and leaves files, handles and recorded calls alone.
  static_cast<FaultSwitches &>(*this) = FaultSwitches();
  faultsFired = 0;
  reads_ = writes_ = seeks_ = 0;
}

int MemFs::DirectHandles() const {
  int n = 0;
  for (const auto &o : open_) n += o.second.direct;
  return n;
}

bool MemFs::IsDirect(int32_t h) const {
  auto it = open_.find(h);
  return it != open_.end() && it->second.direct;
}

int MemFs::Count(IoCall::Op op) const {
  int n = 0;
  for (const IoCall &c : calls) n += c.op == op;
  return n;
}

int32_t MemFs::OpenDirect(const std::string &name) {
  int32_t h = nextHandle_++;
  // Neither checks that the file exists nor creates it, and nothing is logged.
  open_[h] = {name, 0, true};
  return h;
}

int32_t MemFs::DoOpen(const char *name, int32_t flags, int32_t mode, uint32_t user) {
  int32_t result = -1;
  // The fault comes first, so it fires even for a null name.
  if (failOpen) {
    faultsFired++;
  } else if (name) {
    bool exists = files.count(name) != 0;
    if (exists || (flags & OPEN_CREATE)) {
      // Indexing creates an empty file. An existing file keeps its bytes, since no flag truncates
      // here.
      if (!exists) files[name];
      result = nextHandle_++;
      open_[result] = {name, 0, false};
    }
  }
  return Log({IoCall::Open, flags, mode, 0, result, user});
}

MemFs::Open_ *MemFs::Usable(int32_t h, int32_t count, bool fail) {
  auto it = open_.find(h);
  // Tested ahead of the fault, so a call that would fail anyway does not add to faultsFired.
  if (it == open_.end() || count < 0) return nullptr;
  if (fail) {
    faultsFired++;
    return nullptr;
  }
  return &it->second;
}

int32_t MemFs::DoRead(int32_t h, void *buffer, int32_t count, uint32_t user) {
  // Counted before the handle is checked, so failing calls also use up a number.
  int n = ++reads_;
  int32_t result = -1;
  if (Open_ *o = Usable(h, count, n == failReadAt)) {
    const Bytes &data = files[o->name];
    int64_t avail = (int64_t)data.size() - o->pos;
    // A seek may have left the position past the end; such a read delivers 0 bytes.
    if (avail < 0) avail = 0;
    int64_t take = count < avail ? count : avail;
    if (n == shortReadAt && take > 0) {
      take--;
      faultsFired++;
    }
    if (zeroReadsFrom && n >= zeroReadsFrom) take = 0;
    // With 10 bytes to deliver, 5 reach the buffer and the position moves by 5, yet the result
    // below becomes -1.
    if (n == failReadMidwayAt) take /= 2;
    if (take > 0) memcpy(buffer, data.data() + o->pos, (size_t)take);
    o->pos += take;
    result = (int32_t)take;
    if (n == overReadAt) result = count + 1;
    if (n == failReadMidwayAt) result = -1;
    if (n == overReadAt || n == failReadMidwayAt) faultsFired++;
  }
  return Log({IoCall::Read, h, count, 0, result, user});
}

int32_t MemFs::DoWrite(int32_t h, const void *buffer, int32_t count, uint32_t user) {
  int n = ++writes_;
  int32_t result = -1;
  if (Open_ *o = Usable(h, count, n == failWriteAt)) {
    int64_t put = count;
    if (n == shortWriteAt && put > 0) {
      put--;
      faultsFired++;
    }
    Bytes &data = files[o->name];
    // Writing past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte file make
    // 12 bytes, with 4 to 9 zero.
    if ((int64_t)data.size() < o->pos + put) data.resize((size_t)(o->pos + put));
    if (put > 0) memcpy(data.data() + o->pos, buffer, (size_t)put);
    o->pos += put;
    result = (int32_t)put;
  }
  return Log({IoCall::Write, h, count, 0, result, user});
}

int32_t MemFs::DoSeek(int32_t h, int32_t offset, int32_t origin, uint32_t user) {
  int n = ++seeks_;
  int32_t result = -1;
  auto it = open_.find(h);
  if (it != open_.end() && n == failSeekAt) {
    faultsFired++;
  } else if (it != open_.end()) {
    // Any origin other than start or current takes the file's size as base; values outside 0 to 2
    // are refused below.
    int64_t base = origin == SEEK_FROM_START ? 0 : origin == SEEK_FROM_CURRENT ? it->second.pos
                                                   : (int64_t)files[it->second.name].size();
    int64_t pos = base + offset;
    // Positions beyond the end are allowed, but they must fit the 32-bit result.
    if (origin >= 0 && origin <= 2 && pos >= 0 && pos <= 0x7FFFFFFF) {
      it->second.pos = pos;
      result = (int32_t)pos;
    }
  }
  return Log({IoCall::Seek, h, offset, origin, result, user});
}

int32_t MemFs::DoClose(int32_t h, uint32_t user) {
  // erase returns the number of entries removed, so closing a handle twice gives -1 the second
  // time. The file's bytes stay.
  int32_t result = open_.erase(h) ? 0 : -1;
  return Log({IoCall::Close, h, 0, 0, result, user});
}
