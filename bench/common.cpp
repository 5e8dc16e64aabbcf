#include "bench/common.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "boundary/kernel.h"
#include "support/plugin.h"

namespace {
BenchFs *FsOf(uint32_t user) { return (BenchFs *)(uintptr_t)user; }
int32_t SUNRAS_CALL OpenThunk(const char *name, int32_t flags, int32_t, uint32_t user) {
  return FsOf(user)->Open(name, flags);
}
int32_t SUNRAS_CALL ReadThunk(int32_t h, void *buffer, int32_t count, uint32_t user) {
  return FsOf(user)->Read(h, buffer, count);
}
int32_t SUNRAS_CALL WriteThunk(int32_t h, const void *buffer, int32_t count, uint32_t user) {
  return FsOf(user)->Write(h, buffer, count);
}
int32_t SUNRAS_CALL SeekThunk(int32_t h, int32_t offset, int32_t origin, uint32_t user) {
  return FsOf(user)->Seek(h, offset, origin);
}
int32_t SUNRAS_CALL CloseThunk(int32_t h, uint32_t user) { return FsOf(user)->Close(h); }
}  // namespace

ThreadSettings BenchFs::Settings() {
  ThreadSettings s;
  memset(&s, 0, sizeof s);
  s.io.openFn = OpenThunk;
  s.io.readFn = ReadThunk;
  s.io.writeFn = WriteThunk;
  s.io.seekFn = SeekThunk;
  s.io.closeFn = CloseThunk;
  uint32_t self = (uint32_t)(uintptr_t)this;
  s.io.openUser = s.io.readUser = s.io.writeUser = s.io.seekUser = s.io.closeUser = self;
  return s;
}

int BenchFs::Index(const std::string &name) {
  for (size_t i = 0; i < files_.size(); i++)
    if (files_[i].name == name) return (int)i;
  files_.push_back({name, {}});
  return (int)files_.size() - 1;
}

BenchFs::Handle *BenchFs::Find(int32_t handle) {
  if (handle < 1 || (size_t)handle > handles_.size() || handles_[handle - 1].file < 0) return nullptr;
  return &handles_[handle - 1];
}

int32_t BenchFs::Open(const char *name, int32_t flags) {
  int file = -1;
  for (size_t i = 0; i < files_.size(); i++)
    if (files_[i].name == name) file = (int)i;
  if (file < 0) {
    if (!(flags & OPEN_CREATE)) return -1;
    file = Index(name);
  }
  handles_.push_back({file, 0});
  return (int32_t)handles_.size();
}

int32_t BenchFs::Read(int32_t handle, void *buffer, int32_t count) {
  Handle *h = Find(handle);
  if (!h || count < 0) return -1;
  const Bytes &b = files_[h->file].bytes;
  int64_t avail = (int64_t)b.size() - h->pos;
  int64_t take = avail < 0 ? 0 : avail < count ? avail : count;
  if (take > 0) memcpy(buffer, b.data() + h->pos, (size_t)take);
  h->pos += take;
  return (int32_t)take;
}

int32_t BenchFs::Write(int32_t handle, const void *buffer, int32_t count) {
  Handle *h = Find(handle);
  if (!h || count < 0) return -1;
  Bytes &b = files_[h->file].bytes;
  size_t end = (size_t)h->pos + (size_t)count;
  if (b.size() < end) {
    if (b.capacity() < end) b.reserve(end * 2);
    b.resize(end);
  }
  memcpy(b.data() + h->pos, buffer, (size_t)count);
  h->pos = (int64_t)end;
  return count;
}

int32_t BenchFs::Seek(int32_t handle, int32_t offset, int32_t origin) {
  Handle *h = Find(handle);
  if (!h) return -1;
  int64_t base = origin == SEEK_FROM_START ? 0 : origin == SEEK_FROM_CURRENT ? h->pos
                                                                            : (int64_t)files_[h->file].bytes.size();
  int64_t pos = base + offset;
  if (pos < 0 || pos > 0x7FFFFFFF) return -1;
  h->pos = pos;
  return (int32_t)pos;
}

int32_t BenchFs::Close(int32_t handle) {
  Handle *h = Find(handle);
  if (!h) return -1;
  h->file = -1;
  return 0;
}

void BenchInit() {
  ThePlugin();
  Kernel::FillPattern(false);
  Kernel::FailAllocation(0);
}

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (double)now.QuadPart / (double)frequency.QuadPart;
}

double Best(int reps, const std::function<void()> &run) {
  double best = 1e30;
  for (int i = 0; i < reps; i++) {
    double t0 = Seconds();
    run();
    double t = Seconds() - t0;
    if (t < best) best = t;
  }
  return best;
}

namespace {
volatile uint8_t sink;
}

double WarmCopySeconds(size_t bytes) {
  Bytes from(bytes, 0x3C), to(bytes, 0);
  double t = Best(5, [&] { memcpy(to.data(), from.data(), bytes); });
  sink = to[bytes / 2];
  return t;
}

double FreshCopySeconds(size_t bytes) {
  Bytes from(bytes, 0x3C);
  double best = 1e30;
  for (int i = 0; i < 5; i++) {
    uint8_t *to = (uint8_t *)KernelAlloc((uint32_t)bytes);
    if (!to) return 0;
    double t0 = Seconds();
    memcpy(to, from.data(), bytes);
    double t = Seconds() - t0;
    sink = to[bytes / 2];
    KernelFree(to);
    if (t < best) best = t;
  }
  return best;
}

Bytes EncodeRunsForBench(const uint8_t *data, size_t size) {
  Bytes out;
  out.reserve(size + size / 64 + 16);
  size_t i = 0;
  while (i < size) {
    uint8_t v = data[i];
    size_t n = 1;
    while (i + n < size && n < 256 && data[i + n] == v) n++;
    if (n >= 3 || (v == 0x80 && n == 2)) {
      out.insert(out.end(), {0x80, (uint8_t)(n - 1), v});
    } else {
      for (size_t k = 0; k < n; k++) {
        if (v == 0x80) out.insert(out.end(), {0x80, 0x00});
        else out.push_back(v);
      }
    }
    i += n;
  }
  return out;
}

Bytes BenchRaster(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, const Bytes &map,
                  const Bytes &data) {
  Bytes b;
  uint32_t length = (uint32_t)data.size();
  for (uint32_t v : {0x59A66A95u, width, height, depth, length, type, map.empty() ? 0u : 1u, (uint32_t)map.size()})
    for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
  b.insert(b.end(), map.begin(), map.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

void PrintHeader(const char *title) {
  printf("%s\n", title);
  printf("%-34s %8s %10s %10s %10s %8s %8s %-11s  %s\n", "case", "MB", "MB/s", "warm MB/s", "fresh MB/s",
         "x warm", "x fresh", "goal", "");
}

void PrintLine(const BenchLine &l) {
  double mb = (double)l.bytes / 1e6;
  double ref = strcmp(l.goalReference, "warm") == 0 ? l.warm : l.fresh;
  const char *verdict = l.goalFactor <= 0 ? "" : l.seconds <= l.goalFactor * ref ? "met" : "MISSED";
  char goal[32] = "-";
  if (l.goalFactor > 0) snprintf(goal, sizeof goal, "%.1fx %s", l.goalFactor, l.goalReference);
  printf("%-34s %8.1f %10.0f %10.0f %10.0f %8.2f %8.2f %-11s  %s %s\n", l.name.c_str(), mb, mb / l.seconds,
         mb / l.warm, mb / l.fresh, l.seconds / l.warm, l.seconds / l.fresh, goal, verdict,
         l.note.c_str());
  fflush(stdout);
}
