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
