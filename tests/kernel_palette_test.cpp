// The stand-in kernel's palette copies as a host reads them back: a bitmap
// reused for a file without a palette must not report the previous file's.
#include <string.h>

#include "support/fixture.h"
#include "testkit/requests.h"
#include "tools/hostkernel/instrument.h"

namespace {

int32_t SUNRAS_CALL TakeRow(FileSummary *, HostBitmap *, uint8_t *, int32_t, int32_t, int32_t,
                            uint32_t) {
  return 1;
}

class KernelPaletteTest : public PluginTest {
 protected:
  HostBitmap bitmap;  // one bitmap, reused for every load

  int32_t LoadInto(const Bytes &file) {
    FileSummary summary;
    memset(&summary, 0, sizeof summary);
    if (Probe(file, &summary) != RESULT_SUCCESS) return -1000;
    fs.files["load.ras"] = file;
    bitmap = BitmapFor(summary);
    LoadRequest request = LoadRequestFor("load.ras", &bitmap, TakeRow, 0, 4096, &summary, &settings);
    return ThePlugin().load(&request);
  }
};

}  // namespace

TEST_F(KernelPaletteTest, ReleaseForgetsTheCopyOfThatBitmapOnly) {
  KernelReleasePaletteFn release = Kernel::Function<KernelReleasePaletteFn>(KERNEL_NAME_RELEASE_PALETTE);
  Kernel::SetPaletteFn setPalette = Kernel::Function<Kernel::SetPaletteFn>(MAKEINTRESOURCEA(KERNEL_ORDINAL_SET_PALETTE));
  ASSERT_NE(release, nullptr);
  ASSERT_NE(setPalette, nullptr);
  const Bytes grey8 = RasFile(RasHeader(2, 1, 8, 2, 1, 0, 0), {}, {7, 9});
  const Bytes rgb24 = RasFile(RasHeader(1, 1, 24, 4, 1, 0, 0), {}, {1, 2, 3, 0});

  ASSERT_EQ(LoadInto(grey8), RESULT_SUCCESS);
  HostBitmap other = bitmap;  // another address, given a palette of its own
  const uint8_t two[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  setPalette(&other, two, 2);
  uint8_t entries[256 * 4];
  EXPECT_EQ(Kernel::LastPalette(&bitmap, entries, 256), 256);
  EXPECT_EQ(entries[4 * 9], 9);  // the made-up grey ramp

  EXPECT_EQ(release(&bitmap), 1);
  EXPECT_EQ(Kernel::LastPalette(&bitmap, entries, 256), -1);
  EXPECT_EQ(release(&bitmap), 0);
  EXPECT_EQ(release(nullptr), 0);
  EXPECT_EQ(Kernel::LastPalette(&other, entries, 256), 2);

  // A 24-bit file hands over no palette: the reused bitmap still has none.
  ASSERT_EQ(LoadInto(rgb24), RESULT_SUCCESS);
  EXPECT_EQ(Kernel::LastPalette(&bitmap, entries, 256), -1);
  ASSERT_EQ(LoadInto(grey8), RESULT_SUCCESS);
  EXPECT_EQ(Kernel::LastPalette(&bitmap, entries, 256), 256);
  release(&other);
}
