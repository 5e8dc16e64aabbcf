/*
 * Routes the five calls of a file table to a C++ object. BindIo fills the table with thunks and
 * gives each function a user value made from the target's address and a tag; the thunk takes its
 * own tag off again and calls the matching virtual method. IoTap is a target that forwards to the
 * table in inner, with Before ahead of each forwarded call and After once its result is known.
 */
#include "testkit/io_table.h"

namespace {

// Indexed by IoCall::Op, so the order must follow that enum: Open gives 1, Close gives 5.
const uint32_t USER_TAG[] = {1, 2, 3, 4, 5};

// A target at 0x1000 has the read value 0x1002, and taking off the read tag 2 gives 0x1000 back;
// another function's tag would give a wrong pointer.
IoTarget *From(uint32_t user, IoCall::Op op) { return (IoTarget *)(uintptr_t)(user - USER_TAG[op]); }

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

uint32_t IoUserValue(const IoTarget *target, IoCall::Op op) {
  // The address is narrowed to 32 bits, so From gets it back only where addresses fit in 32 bits.
  return (uint32_t)(uintptr_t)target + USER_TAG[op];
}

void SetIoFunctions(FileIoTable *t, OpenFn open, ReadFn read, WriteFn write, SeekFn seek, CloseFn close) {
  t->openFn = open;
  t->readFn = read;
  t->writeFn = write;
  t->seekFn = seek;
  t->closeFn = close;
}

void BindIo(FileIoTable *t, IoTarget *target) {
  SetIoFunctions(t, OpenThunk, ReadThunk, WriteThunk, SeekThunk, CloseThunk);
  t->openUser = IoUserValue(target, IoCall::Open);
  t->readUser = IoUserValue(target, IoCall::Read);
  t->writeUser = IoUserValue(target, IoCall::Write);
  t->seekUser = IoUserValue(target, IoCall::Seek);
  t->closeUser = IoUserValue(target, IoCall::Close);
}

int32_t IoTap::Seen(const IoCall &call) {
  After(call);
  return call.result;
}
int32_t IoTap::DoOpen(const char *name, int32_t flags, int32_t mode, uint32_t) {
  Before(IoCall::Open);
  // The inner call runs while the record is being built, so after Before and ahead of After. It
  // gets inner's own user value, not the one this call arrived with.
  return Seen({IoCall::Open, flags, mode, 0, inner.openFn(name, flags, mode, inner.openUser), inner.openUser});
}
int32_t IoTap::DoRead(int32_t h, void *buffer, int32_t count, uint32_t) {
  Before(IoCall::Read);
  return Seen({IoCall::Read, h, count, 0, inner.readFn(h, buffer, count, inner.readUser), inner.readUser});
}
int32_t IoTap::DoWrite(int32_t h, const void *buffer, int32_t count, uint32_t) {
  Before(IoCall::Write);
  return Seen({IoCall::Write, h, count, 0, inner.writeFn(h, buffer, count, inner.writeUser), inner.writeUser});
}
int32_t IoTap::DoSeek(int32_t h, int32_t offset, int32_t origin, uint32_t) {
  Before(IoCall::Seek);
  return Seen({IoCall::Seek, h, offset, origin, inner.seekFn(h, offset, origin, inner.seekUser), inner.seekUser});
}
int32_t IoTap::DoClose(int32_t h, uint32_t) {
  Before(IoCall::Close);
  return Seen({IoCall::Close, h, 0, 0, inner.closeFn(h, inner.closeUser), inner.closeUser});
}
