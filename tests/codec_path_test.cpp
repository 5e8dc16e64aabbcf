// The run-length path the loaded DLL runs (SSE2 or portable), read from the
// library's image, where it keeps the choice in a section of its own; the
// switch that forces the portable path; Windows' answer, through a hook on
// the library's import, counting as much as the processor's; and the two
// paths writing and reading the same bytes through the real entry points.
#include <cpuid.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "support/fixture.h"
#include "support/load_host.h"
#include "support/save_host.h"

namespace {

const int32_t PORTABLE = 0, SSE2 = 1;

// The path value in the DLL's ".cpath" section; -1 when there is none.
int32_t DllPath() {
  const uint8_t *base = (const uint8_t *)ThePlugin().dll;
  const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i)
    if (memcmp(section[i].Name, ".cpath\0", 7) == 0) {
      int32_t path;
      memcpy(&path, base + section[i].VirtualAddress, sizeof path);
      return path;
    }
  return -1;
}

bool MachineHasSse2() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) && IsProcessorFeaturePresent(10);
}

bool CpuidHasSse2() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2);
}

// The DLL's import of a KERNEL32 function pointed at a replacement for the
// life of the object; the slot is found through the import's name.
class KernelImportHook {
 public:
  KernelImportHook(const char *name, void *replacement) {
    uint8_t *base = (uint8_t *)ThePlugin().dll;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *d = (const IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; ++d) {
      if (_stricmp((const char *)base + d->Name, "KERNEL32.dll") != 0) continue;
      auto *names = (const IMAGE_THUNK_DATA32 *)(base + d->OriginalFirstThunk);
      auto *slots = (IMAGE_THUNK_DATA32 *)(base + d->FirstThunk);
      for (int i = 0; names[i].u1.AddressOfData; ++i) {
        if (IMAGE_SNAP_BY_ORDINAL32(names[i].u1.Ordinal)) continue;
        auto *byName = (const IMAGE_IMPORT_BY_NAME *)(base + names[i].u1.AddressOfData);
        if (strcmp((const char *)byName->Name, name) == 0) slot_ = &slots[i].u1.Function;
      }
    }
    if (slot_) saved_ = Swap((DWORD)(uintptr_t)replacement);
  }
  ~KernelImportHook() {
    if (slot_) Swap(saved_);
  }
  bool Found() const { return slot_ != nullptr; }

 private:
  DWORD Swap(DWORD value) {
    DWORD protection, old = *slot_;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
    *slot_ = value;
    VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    return old;
  }
  DWORD *slot_ = nullptr;
  DWORD saved_ = 0;
};

// What the hooked IsProcessorFeaturePresent answers, and the feature it was last asked.
BOOL windowsAnswer = FALSE;
DWORD featureAsked = 0;
BOOL WINAPI FeaturePresent(DWORD feature) {
  featureAsked = feature;
  return windowsAnswer;
}

bool Forces(const char *value) { return value && *value && strcmp(value, "0") != 0; }

// The switch as this process had it at start, put back after each test.
class CodecPath : public PluginTest {
 protected:
  std::string saved;
  bool wasSet = false;
  void SetUp() override {
    PluginTest::SetUp();
    const char *v = getenv("SUNRAS_NO_SSE2");
    wasSet = v != nullptr;
    if (v) saved = v;
  }
  void TearDown() override {
    Attach(wasSet ? saved.c_str() : nullptr);
    PluginTest::TearDown();
  }
  // The path the DLL chooses with the switch at `value` (null: unset).
  int32_t Attach(const char *value) {
    ChooseCodecPathAgain(value);
    return DllPath();
  }
};

TEST_F(CodecPath, ChosenWhenTheLibraryIsLoaded) {
  // Under the portable CTest registrations the switch is set.
  int32_t want = !Forces(getenv("SUNRAS_NO_SSE2")) && MachineHasSse2() ? SSE2 : PORTABLE;
  EXPECT_EQ(DllPath(), want);
}

TEST_F(CodecPath, SwitchValues) {
  const int32_t fast = MachineHasSse2() ? SSE2 : PORTABLE;
  const struct {
    const char *value;
    int32_t path;
  } cases[] = {
      {nullptr, fast}, {"", fast},           {"0", fast},           {"1", PORTABLE},
      {"yes", PORTABLE}, {"00", PORTABLE}, {"0 ", PORTABLE}, {"a value longer than the buffer", PORTABLE},
  };
  for (const auto &c : cases) EXPECT_EQ(Attach(c.value), c.path) << (c.value ? c.value : "(unset)");
}

// SSE2 needs Windows' word as well as CPUID's: a system that does not save
// the SSE registers across thread switches answers no, and then the
// portable path runs on a processor that has SSE2.
TEST_F(CodecPath, WindowsMustAllowSse2AsWellAsTheProcessor) {
  if (!CpuidHasSse2()) GTEST_SKIP() << "CPUID reports no SSE2 on this processor";
  KernelImportHook hook("IsProcessorFeaturePresent", (void *)FeaturePresent);
  ASSERT_TRUE(hook.Found()) << "the DLL does not import IsProcessorFeaturePresent";
  for (BOOL answer : {FALSE, TRUE}) {
    SCOPED_TRACE(answer ? "Windows says yes" : "Windows says no");
    windowsAnswer = answer;
    featureAsked = 0;
    EXPECT_EQ(Attach(nullptr), answer ? SSE2 : PORTABLE);
    EXPECT_EQ(featureAsked, (DWORD)PF_XMMI64_INSTRUCTIONS_AVAILABLE);
  }
}

// Files saved on each path and loaded on each path.
TEST_F(CodecPath, BothPathsGiveTheSameBytes) {
  if (!MachineHasSse2()) GTEST_SKIP() << "no SSE2 on this processor";
  const struct {
    int32_t width, height, depth, colors;
    uint32_t seed;
  } images[] = {{301, 40, 8, 200, 1}, {1000, 30, 24, 0, 2}, {17, 3, 1, 2, 3}, {4000, 3, 8, 256, 4}, {33, 9, 32, 0, 5}};
  for (const auto &im : images) {
    SCOPED_TRACE(testing::Message() << im.width << "x" << im.height << " at " << im.depth);
    SaveHost host;
    host.SetImage(im.width, im.height, im.depth, im.colors, im.seed);
    // Every fourth row made of long runs and lone 0x80 bytes.
    for (size_t r = 0; r < host.rows.size(); r += 4)
      for (size_t i = 0; i < host.rows[r].size(); ++i) host.rows[r][i] = i % 300 == 299 ? 0x80 : (uint8_t)(i / 300);
    Bytes files[2];
    for (int32_t path : {PORTABLE, SSE2}) {
      ASSERT_EQ(Attach(path == PORTABLE ? "1" : nullptr), path);
      SaveRequest r = host.Request("out.ras", im.depth, FORMAT_SUN_RASTER_RLE, &settings);
      ASSERT_EQ(host.Save(&r), 1);
      files[path] = fs.files["out.ras"];
    }
    EXPECT_TRUE(files[PORTABLE] == files[SSE2]);
    const uint32_t stride = SaveHost::Stride(im.depth, im.width);
    for (int32_t path : {PORTABLE, SSE2})
      for (int32_t readBuffer : {1, 7, 65536}) {
        SCOPED_TRACE(testing::Message() << "path " << path << ", read buffer " << readBuffer);
        ASSERT_EQ(Attach(path == PORTABLE ? "1" : nullptr), path);
        LoadOutcome o = RunLoad(fs, settings, SetupFor(files[SSE2], readBuffer), stride);
        ASSERT_EQ(o.result, 1);
        ASSERT_EQ(o.rows.size(), host.rows.size());
        for (size_t i = 0; i < o.rows.size(); ++i) EXPECT_TRUE(o.rows[i] == host.rows[i]) << "row " << i;
      }
  }
}

}  // namespace
