/*
 * Serves a table of file functions out of files held in memory and logs each call made through it.
 * Settings hands out five thunks with user values; a thunk turns its user value back into the
 * MemFs address and calls the matching Do method. DoOpen gives out a handle, and the later calls
 * look that handle up to find the file name and the handle's own position. Failed calls are logged
 * too, with result -1, and read and write faults are chosen by call number.
 */
#include "support/memfs.h"

#include <string.h>

#include <sstream>

namespace {
// Each function of the table has its own user value: the file system's
// address plus the function's number.
const uint32_t USER_TAG[] = {1, 2, 3, 4, 5};

// Undoes UserValue for the same operation only. A user value handed to the wrong function gives an
// address that is off by the difference of the two tags, so mixed-up values do not pass unnoticed.
MemFs *From(uint32_t user, IoCall::Op op) { return (MemFs *)(uintptr_t)(user - USER_TAG[op]); }

int32_t SUNRAS_CALL OpenThunk(const char *name, int32_t flags, int32_t mode, uint32_t user) {
  return From(user, IoCall::Open)->DoOpen(name, flags, mode, user);
}
int32_t SUNRAS_CALL ReadThunk(int32_t h, void *buffer, int32_t count, uint32_t user) {
  return From(user, IoCall::Read)->DoRead(h, buffer, count, user);
}
int32_t SUNRAS_CALL WriteThunk(int32_t h, const void *buffer, int32_t count, uint32_t user) {
  return From(user, IoCall::Write)->DoWrite(h, buffer, count, user);
}
int32_t SUNRAS_CALL SeekThunk(int32_t h, int32_t offset, int32_t origin, uint32_t user) {
  return From(user, IoCall::Seek)->DoSeek(h, offset, origin, user);
}
int32_t SUNRAS_CALL CloseThunk(int32_t h, uint32_t user) {
  return From(user, IoCall::Close)->DoClose(h, user);
}
}  // namespace

// An open has no handle yet, so DoOpen logs the flags in that place and the mode in the next: it
// prints as open(flags,mode)=handle. A read of 512 bytes on handle 3 that got 100 prints as
// read(3,512)=100.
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

// Only 32 bits of the address are kept, so From finds the object again only if it lies in the low
// 4 GB.
uint32_t MemFs::UserValue(IoCall::Op op) const { return (uint32_t)(uintptr_t)this + USER_TAG[op]; }

// The record carries this object's address in its user values, so the MemFs must stay alive and in
// place while the record is in use.
ThreadSettings MemFs::Settings(uint32_t kernelValue) const {
  ThreadSettings s;
  memset(&s, 0, sizeof s);
  s.io.openFn = OpenThunk;
  s.io.readFn = ReadThunk;
  s.io.writeFn = WriteThunk;
  s.io.seekFn = SeekThunk;
  s.io.closeFn = CloseThunk;
  s.io.openUser = UserValue(IoCall::Open);
  s.io.readUser = UserValue(IoCall::Read);
  s.io.writeUser = UserValue(IoCall::Write);
  s.io.seekUser = UserValue(IoCall::Seek);
  s.io.closeUser = UserValue(IoCall::Close);
  s.kernelValue = kernelValue;
  return s;
}

int MemFs::Count(IoCall::Op op) const {
  int n = 0;
  for (const IoCall &c : calls) n += c.op == op;
  return n;
}

// Leaves no trace in the call log and ignores failOpen. The name is not checked: a file that does
// not exist comes into being, empty, at the first read or write.
int32_t MemFs::OpenDirect(const std::string &name) {
  int32_t h = nextHandle_++;
  open_[h] = {name, 0};
  return h;
}

int32_t MemFs::DoOpen(const char *name, int32_t flags, int32_t mode, uint32_t user) {
  int32_t result = -1;
  if (!failOpen) {
    bool exists = files.count(name) != 0;
    // An existing file keeps its bytes even with OPEN_CREATE. A refused open uses up no handle
    // number.
    if (exists || (flags & OPEN_CREATE)) {
      if (!exists) files[name];
      result = nextHandle_++;
      open_[result] = {name, 0};
    }
  }
  calls.push_back({IoCall::Open, flags, mode, 0, result, user});
  return result;
}

int32_t MemFs::DoRead(int32_t h, void *buffer, int32_t count, uint32_t user) {
  // Counted before the checks, so a read on an unknown handle also uses up a number. The count
  // runs over all handles together.
  int n = ++reads_;
  int32_t result = -1;
  auto it = open_.find(h);
  if (it != open_.end() && count >= 0 && n != failReadAt) {
    const Bytes &data = files[it->second.name];
    // DoSeek allows positions past the end. With 10 bytes and position 12 this is -2, which
    // becomes 0, and the read returns 0 instead of failing.
    int64_t avail = (int64_t)data.size() - it->second.pos;
    if (avail < 0) avail = 0;
    int64_t take = count < avail ? count : avail;
    if (n == shortReadAt && take > 0) take--;
    if (zeroReadsFrom && n >= zeroReadsFrom) take = 0;
    if (take > 0) memcpy(buffer, data.data() + it->second.pos, (size_t)take);
    it->second.pos += take;
    result = (int32_t)take;
  }
  calls.push_back({IoCall::Read, h, count, 0, result, user});
  return result;
}

int32_t MemFs::DoWrite(int32_t h, const void *buffer, int32_t count, uint32_t user) {
  int n = ++writes_;
  int32_t result = -1;
  auto it = open_.find(h);
  if (it != open_.end() && count >= 0 && n != failWriteAt) {
    int64_t put = count;
    if (n == shortWriteAt && put > 0) put--;
    Bytes &data = files[it->second.name];
    // Writing past the end fills the gap with zeros: 3 bytes at position 6 of a 4-byte file make
    // it 9 bytes long, with bytes 4 and 5 zero.
    if ((int64_t)data.size() < it->second.pos + put) data.resize((size_t)(it->second.pos + put));
    if (put > 0) memcpy(data.data() + it->second.pos, buffer, (size_t)put);
    it->second.pos += put;
    result = (int32_t)put;
  }
  calls.push_back({IoCall::Write, h, count, 0, result, user});
  return result;
}

int32_t MemFs::DoSeek(int32_t h, int32_t offset, int32_t origin, uint32_t user) {
  int32_t result = -1;
  auto it = open_.find(h);
  if (it != open_.end()) {
    // Any origin other than 0 and 1 takes the file size here, but the range test below refuses all
    // except 2. The 64-bit sum cannot wrap, and a refused seek leaves the position as it was.
    int64_t base = origin == 0 ? 0 : origin == 1 ? it->second.pos : (int64_t)files[it->second.name].size();
    int64_t pos = base + offset;
    if (origin >= 0 && origin <= 2 && pos >= 0 && pos <= 0x7FFFFFFF) {
      it->second.pos = pos;
      result = (int32_t)pos;
    }
  }
  calls.push_back({IoCall::Seek, h, offset, origin, result, user});
  return result;
}

int32_t MemFs::DoClose(int32_t h, uint32_t user) {
  // The handle is forgotten at the first close, so a second close of it returns -1.
  int32_t result = open_.erase(h) ? 0 : -1;
  calls.push_back({IoCall::Close, h, 0, 0, result, user});
  return result;
}
