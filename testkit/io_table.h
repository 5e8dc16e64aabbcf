// The one way a test, benchmark or fuzz host puts its own objects behind a
// FileIoTable: five stdcall thunks that find the object from the user value,
// which is the object's address plus the function's number (1 to 5), so
// that every function of the table has its own user value.
#pragma once

#include <stdint.h>

#include "boundary/host.h"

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

// What a table reaches.  `user` is the value the call arrived with.
class IoTarget {
 public:
  virtual ~IoTarget() {}
  virtual int32_t DoOpen(const char *name, int32_t flags, int32_t mode, uint32_t user) = 0;
  virtual int32_t DoRead(int32_t h, void *buffer, int32_t count, uint32_t user) = 0;
  virtual int32_t DoWrite(int32_t h, const void *buffer, int32_t count, uint32_t user) = 0;
  virtual int32_t DoSeek(int32_t h, int32_t offset, int32_t origin, uint32_t user) = 0;
  virtual int32_t DoClose(int32_t h, uint32_t user) = 0;
};

// Points the table's functions at the thunks and its user values at `target`.
void BindIo(FileIoTable *table, IoTarget *target);
// The user value BindIo gives the function of the given kind.
uint32_t IoUserValue(const IoTarget *target, IoCall::Op op);
// Sets the five functions of a table and leaves its user values alone.
void SetIoFunctions(FileIoTable *table, OpenFn open, ReadFn read, WriteFn write, SeekFn seek,
                    CloseFn close);

// A target that passes every call on to another table (`inner`, user values
// included) and lets a subclass look at it before and after.
class IoTap : public IoTarget {
 public:
  FileIoTable inner{};

  // The handle's life:
  int32_t DoOpen(const char *name, int32_t flags, int32_t mode, uint32_t user) override;
  int32_t DoClose(int32_t h, uint32_t user) override;
  // What happens in between:
  int32_t DoRead(int32_t h, void *buffer, int32_t count, uint32_t user) override;
  int32_t DoWrite(int32_t h, const void *buffer, int32_t count, uint32_t user) override;
  int32_t DoSeek(int32_t h, int32_t offset, int32_t origin, uint32_t user) override;

 protected:
  virtual void Before(IoCall::Op) {}
  // The call as it was made (the user value is the one passed on) and its result.
  virtual void After(const IoCall &) {}

 private:
  int32_t Seen(const IoCall &call);
};
