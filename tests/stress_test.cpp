// Many host threads at once through the real DLL, for fixed counts: long-
// lived threads, each with its own settings, I/O table and user values,
// load and save images round after round while short-lived threads start,
// call the library once and exit (each exit a detach sweep).  Every result
// and image must be right, every I/O call must arrive on its own thread's
// table, and at the end nothing may be left but the records of threads
// still alive.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "support/fixture.h"
#include "support/load_host.h"
#include "support/memfs.h"
#include "support/plugin.h"
#include "support/raster.h"
#include "support/runtime_thread.h"
#include "support/save_host.h"
#include "testkit/tokens.h"

namespace {

const int WORKERS = 16, ROUNDS = 40, SHORT_LIVED = 240, SHORT_LIVED_AT_ONCE = 6;

// A thread's I/O table: its own file system, reached only from its own
// thread.  A call that arrives on another thread is counted as foreign.
struct OwnIo : IoTap {
  MemFs fs;
  DWORD owner = GetCurrentThreadId();
  std::atomic<int> *foreign;
  ThreadSettings settings;

  explicit OwnIo(std::atomic<int> *foreignCalls, uint32_t kernelValue) : foreign(foreignCalls) {
    settings = fs.Settings(kernelValue);
    inner = settings.io;
    BindIo(&settings.io, this);
  }
  void Before(IoCall::Op) override {
    if (owner != GetCurrentThreadId()) (*foreign)++;
  }
};

// Pseudo-random image bytes with runs and 0x80 bytes in them.
Bytes ImageBytes(uint32_t seed, size_t count) {
  Bytes b;
  uint32_t x = seed * 2654435761u + 1;
  while (b.size() < count) {
    x = x * 1103515245u + 12345u;
    uint8_t v = (x >> 16) % 5 == 0 ? 0x80 : (uint8_t)(x >> 24);
    size_t run = (x >> 8) % 4 == 0 ? 1 + (x >> 12) % 300 : 1;
    for (size_t i = 0; i < run && b.size() < count; i++) b.push_back(v);
  }
  return b;
}

// One load of a width x height 8-bit image, standard or byte-encoded; true
// when the host saw exactly the image's rows through this thread's table.
bool LoadRound(OwnIo &io, uint32_t seed, int32_t width, int32_t height, bool encoded) {
  Bytes pixels = ImageBytes(seed, (size_t)(width * height));
  Bytes data = encoded ? EncodeValidRuns(pixels) : pixels;
  Bytes file = RasFile(RasHeader((uint32_t)width, (uint32_t)height, 8, (uint32_t)data.size(), encoded ? 2 : 1, 0, 0),
                       {}, data);
  LoadOutcome o = RunLoad(io.fs, io.settings, SetupFor(file), (uint32_t)width);
  if (o.result != 1 || (int32_t)o.rows.size() != height || !o.argumentsRight) return false;
  for (int32_t y = 0; y < height; y++)
    if (memcmp(o.rows[(size_t)y].data(), pixels.data() + y * width, (size_t)width) != 0) return false;
  if (o.calls.empty() || io.fs.OpenHandles() != 0) return false;
  for (const IoCall &c : o.calls)
    if (c.user != io.fs.UserValue(c.op)) return false;
  return true;
}

// One save of a width x height image at 8 bits with 4 colours or at 24
// bits, standard or byte-encoded; true when the file holds exactly the
// header, colour map and rows the host's conversion gave.
bool SaveRound(OwnIo &io, uint32_t seed, int32_t width, int32_t height, int32_t depth, bool encoded) {
  SaveHost host;
  int32_t colors = depth == 8 ? 4 : 0;
  host.SetImage(width, height, depth, colors, seed);
  io.fs.files.erase("out.ras");
  io.fs.ResetLog();
  SaveRequest r = host.Request("out.ras", depth, encoded ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER,
                               &io.settings);
  if (host.Save(&r) != 1 || !host.EndIsLast() || io.fs.OpenHandles() != 0) return false;
  const Bytes &file = io.fs.files["out.ras"];
  Bytes map = host.ExpectedMap();
  size_t start = 32 + map.size();
  if (file.size() < start || HeaderField(file, 0) != 0x59A66A95u || HeaderField(file, 1) != (uint32_t)width ||
      HeaderField(file, 2) != (uint32_t)height || HeaderField(file, 3) != (uint32_t)depth ||
      HeaderField(file, 5) != (encoded ? 2u : 1u) || HeaderField(file, 7) != map.size() ||
      HeaderField(file, 4) != file.size() - start)
    return false;
  if (!std::equal(map.begin(), map.end(), file.begin() + 32)) return false;
  Bytes data(file.begin() + (long)start, file.end()), image;
  if (encoded && !DecodeTokens(data, &image)) return false;
  if (!encoded) image = data;
  if (image != host.ExpectedImage() || io.fs.calls.empty()) return false;
  for (const IoCall &c : io.fs.calls)
    if (c.user != io.fs.UserValue(c.op)) return false;
  return true;
}

// One probe, as a short-lived thread makes it.
bool ProbeOnce(OwnIo &io, uint32_t width) {
  FileSummary s;
  memset(&s, 0, sizeof s);
  int32_t result = ProbeBytes(io.fs, &io.settings, RasFile(RasHeader(width, 2, 8, 0, 1, 0, 0), {}, Bytes(width * 2)), &s);
  return result == 1 && s.width == (int32_t)width && io.fs.Count(IoCall::Read) == 1;
}

DWORD WINAPI SpawnMain(void *p) {
  auto *body = (std::function<void()> *)p;
  (*body)();
  delete body;
  return 0;
}

// A thread running `body`; the caller waits for and closes the handle.
HANDLE Spawn(std::function<void()> body) {
  return CreateThread(nullptr, 0, SpawnMain, new std::function<void()>(std::move(body)), 0, nullptr);
}

bool WaitAll(const std::vector<HANDLE> &threads, DWORD timeoutMs) {
  DWORD deadline = GetTickCount() + timeoutMs;
  for (HANDLE t : threads) {
    LONG left = (LONG)(deadline - GetTickCount());
    if (WaitForSingleObject(t, left > 0 ? (DWORD)left : 0) != WAIT_OBJECT_0) return false;
  }
  for (HANDLE t : threads) CloseHandle(t);
  return true;
}

TEST(StressTest, ManyThreadsLoadAndSaveWhileOthersComeAndGo) {
  const Plugin &plugin = ThePlugin();
  plugin.dllMain(plugin.dll, DLL_THREAD_DETACH, nullptr);  // this thread holds no record
  Kernel::FailAllocation(0);
  Kernel::FillPattern(true);
  const int32_t none = Kernel::LiveBlocks();

  std::atomic<int> foreign{0}, wrongLoads{0}, wrongSaves{0}, wrongProbes{0}, roundsDone{0};
  HANDLE finish = CreateEventA(nullptr, TRUE, FALSE, nullptr);

  // Short-lived threads, a few at a time: each probes once (most of them) and exits.
  std::vector<HANDLE> spawner = {Spawn([&] {
    for (int started = 0; started < SHORT_LIVED; started += SHORT_LIVED_AT_ONCE)
      RunTogether(SHORT_LIVED_AT_ONCE, [&](int i) {
        if ((started + i) % 4 == 3) return;  // some never call: their sweeps release nothing
        OwnIo io(&foreign, 0x900000 + (uint32_t)(started + i));
        if (!ProbeOnce(io, (uint32_t)(1 + (started + i) % 50))) wrongProbes++;
      });
  })};
  // Long-lived threads: their rounds, then they wait with their records alive.
  std::vector<HANDLE> workers;
  for (int index = 0; index < WORKERS; index++)
    workers.push_back(Spawn([&, index] {
      OwnIo io(&foreign, 0x500000 + (uint32_t)index);
      for (int round = 0; round < ROUNDS; round++) {
        uint32_t seed = (uint32_t)(index * 1000 + round);
        int32_t width = 2 * (1 + (index + round) % 24), height = 1 + (index * 7 + round) % 20;
        bool encoded = round % 2 == 1;
        if (round % 4 < 2) {
          if (!LoadRound(io, seed, width, height, encoded)) wrongLoads++;
        } else {
          if (!SaveRound(io, seed, width + index % 2, height, index % 3 ? 8 : 24, encoded)) wrongSaves++;
        }
      }
      roundsDone++;
      WaitForSingleObject(finish, INFINITE);
    }));

  ASSERT_TRUE(WaitAll(spawner, 60000)) << "short-lived threads hang";
  for (DWORD waited = 0; roundsDone.load() < WORKERS && waited < 60000; waited += 5) Sleep(5);
  ASSERT_EQ(roundsDone.load(), WORKERS) << "rounds hang";
  EXPECT_EQ(wrongLoads.load(), 0);
  EXPECT_EQ(wrongSaves.load(), 0);
  EXPECT_EQ(wrongProbes.load(), 0);
  EXPECT_EQ(foreign.load(), 0) << "I/O calls on another thread's table";
  // Every short-lived thread has gone: only the workers' records are left.
  EXPECT_EQ(Kernel::LiveBlocks(), none + SLOT_BLOCKS + WORKERS * RECORD_BLOCKS);
  EXPECT_TRUE(ClassRegistered());

  SetEvent(finish);
  ASSERT_TRUE(WaitAll(workers, 60000));
  CloseHandle(finish);
  EXPECT_EQ(Kernel::LiveBlocks(), none) << "records outlived their threads";
  EXPECT_FALSE(ClassRegistered());
}

}  // namespace
