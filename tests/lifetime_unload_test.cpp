// Library lifetime driven by the loader: FreeLibrary of the last reference
// releases every thread's record and the slot, also of threads still
// running; a later LoadLibrary starts a new generation.  This process loads
// the DLL itself (not through the shared test host, which keeps it loaded).
#include <gtest/gtest.h>
#include <string.h>

#include "support/memfs.h"
#include "support/plugin.h"
#include "support/raster.h"
#include "testkit/requests.h"
#include "support/runtime_thread.h"
#include "support/save_host.h"

namespace {

int32_t ProbeWith(HMODULE dll, MemFs &fs, ThreadSettings *settings) {
  FltInfoFn info = (FltInfoFn)(void *)GetProcAddress(dll, MAKEINTRESOURCEA(ORDINAL_INFO));
  if (!info) return -1000;
  fs.files["t.ras"] = RasFile(RasHeader(4, 2, 8, 0, 1, 0, 0), Bytes(), Bytes(8));
  int32_t h = fs.OpenDirect("t.ras");
  FileSummary s;
  InfoRequest r = ProbeRequest(h, &s, settings, 0);
  int32_t result = info(&r);
  fs.DoClose(h, 0);
  return result;
}

TEST(LifetimeUnloadTest, LastFreeLibraryReleasesEveryRecord) {
  Kernel::LiveBlocks();  // loads the stand-in kernel for good: its counters survive
  ASSERT_EQ(GetModuleHandleA("sunras.dll"), nullptr);
  int32_t before = Kernel::LiveBlocks();
  for (int generation = 1; generation <= 2; generation++) {
    SCOPED_TRACE(generation);
    Kernel::ResetCounters();
    HMODULE dll = LoadLibraryA("sunras.dll");
    ASSERT_NE(dll, nullptr);
    MemFs fs[3];
    ThreadSettings settings[3] = {fs[0].Settings(), fs[1].Settings(), fs[2].Settings()};
    TestThread running, ended;
    ASSERT_EQ(ProbeWith(dll, fs[0], &settings[0]), 1);
    running.Run([&] { EXPECT_EQ(ProbeWith(dll, fs[1], &settings[1]), 1); });
    ended.Run([&] { EXPECT_EQ(ProbeWith(dll, fs[2], &settings[2]), 1); });
    ended.Join();
    EXPECT_EQ(Kernel::StartupCount(), 1) << "each load starts one generation";
    EXPECT_EQ(Kernel::LiveBlocks(), before + 1 + 2 * 2);
    EXPECT_TRUE(ClassRegistered());

    // A second reference: freeing it releases nothing.
    ASSERT_EQ(LoadLibraryA("sunras.dll"), dll);
    FreeLibrary(dll);
    EXPECT_EQ(Kernel::LiveBlocks(), before + 1 + 2 * 2);
    EXPECT_EQ(ProbeWith(dll, fs[0], nullptr), 1);

    // The last: this thread's record and the running thread's go with it.
    FreeLibrary(dll);
    EXPECT_EQ(GetModuleHandleA("sunras.dll"), nullptr);
    EXPECT_EQ(Kernel::LiveBlocks(), before);
    EXPECT_FALSE(ClassRegistered());
    running.Join();  // its exit reaches no library now
  }
}

}  // namespace

namespace {

int32_t SUNRAS_CALL AcceptRow(FileSummary *, HostBitmap *, uint8_t *, int32_t, int32_t, int32_t, uint32_t) {
  return 1;
}

// A probe, a load and a save through `dll`; their results in order.
std::vector<int32_t> ProbeLoadSave(HMODULE dll, MemFs &fs, ThreadSettings *settings, bool failAllocations) {
  auto load = (FltLoadFn)(void *)GetProcAddress(dll, MAKEINTRESOURCEA(ORDINAL_LOAD));
  auto save = (FltSaveFn)(void *)GetProcAddress(dll, MAKEINTRESOURCEA(ORDINAL_SAVE));
  if (!load || !save) return {};
  std::vector<int32_t> results;
  // With the first allocation of each call failing, every allocation fails:
  // each call gives up after it.
  if (failAllocations) Kernel::FailAllocation(1);
  results.push_back(ProbeWith(dll, fs, settings));

  FileSummary summary;
  memset(&summary, 0, sizeof summary);
  summary.format = FORMAT_SUN_RASTER;
  summary.width = 4;
  summary.height = 2;
  summary.bitsPerPixel = 8;
  HostBitmap bitmap = BitmapFor(summary);
  LoadRequest lr = LoadRequestFor("t.ras", &bitmap, AcceptRow, 0, 64, &summary, settings);
  if (failAllocations) Kernel::FailAllocation(1);
  results.push_back(load(&lr));

  SaveHost host;
  host.SetImage(4, 2, 8, 2);
  ThreadSettings io = host.WrapIo(*settings);
  SaveRequest sr = host.Request("out.ras", 8, FORMAT_SUN_RASTER, &io);
  if (failAllocations) Kernel::FailAllocation(1);
  results.push_back(save(&sr));
  Kernel::FailAllocation(0);
  return results;
}

// Whether records were made or every allocation failed, unloading the
// library leaves no window class whose procedure points into it.
TEST(LifetimeUnloadTest, NoClassOutlivesTheLibrary) {
  for (bool failAllocations : {true, false}) {
    SCOPED_TRACE(failAllocations ? "every allocation failing" : "a normal run");
    ASSERT_EQ(GetModuleHandleA("sunras.dll"), nullptr);
    int32_t before = Kernel::LiveBlocks();
    HMODULE dll = LoadLibraryA("sunras.dll");
    ASSERT_NE(dll, nullptr);
    MemFs fs;
    ThreadSettings settings = fs.Settings();
    std::vector<int32_t> expected = failAllocations ? std::vector<int32_t>{-1, -1, -1}
                                                    : std::vector<int32_t>{1, 1, 1};
    EXPECT_EQ(ProbeLoadSave(dll, fs, &settings, failAllocations), expected);
    EXPECT_EQ(ClassRegistered(), !failAllocations) << "the class goes with the records only";
    FreeLibrary(dll);
    EXPECT_EQ(GetModuleHandleA("sunras.dll"), nullptr);
    EXPECT_FALSE(ClassRegistered());
    EXPECT_EQ(Kernel::LiveBlocks(), before);
  }
}

}  // namespace
