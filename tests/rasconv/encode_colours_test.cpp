// rasconv.exe encode's colour choices, run as a user runs it (a child
// process of this build's rasconv.exe, in a scratch directory): the depth a
// palette image gets when no --depth is given, and what --no-dither
// switches (dithered by default, the nearest entries with it), checked
// pixel for pixel against the quantizer itself.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "tools/rasconv/colour/quantize.h"

namespace {

// Runs rasconv.exe (beside this test program) with `arguments`; its status,
// or -1 when it cannot be started.
int Rasconv(const std::string &arguments) {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string exe(self, n);
  exe = exe.substr(0, exe.find_last_of("\\/") + 1) + "rasconv.exe";
  std::string line = "\"" + exe + "\" " + arguments + " --quiet";
  STARTUPINFOA si;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(status);
}

uint32_t Be32(const std::string &f, size_t at) {
  return uint32_t(uint8_t(f[at])) << 24 | uint32_t(uint8_t(f[at + 1])) << 16 | uint32_t(uint8_t(f[at + 2])) << 8 |
         uint8_t(f[at + 3]);
}

// A standard Sun raster file as encode writes it: its depth, colour map
// and each pixel's colour (0xRRGGBB through the map).
struct Raster {
  uint32_t width = 0, height = 0, depth = 0, mapEntries = 0;
  std::vector<uint32_t> colours;
};

bool ReadRaster(const std::wstring &name, Raster *r) {
  std::string f = FileBytes(name);
  if (f.size() < 32 || Be32(f, 0) != 0x59A66A95u || Be32(f, 20) != 1 || Be32(f, 24) != 1) return false;
  r->width = Be32(f, 4), r->height = Be32(f, 8), r->depth = Be32(f, 12);
  uint32_t mapBytes = Be32(f, 28);
  r->mapEntries = mapBytes / 3;
  size_t stride = ((size_t(r->width) * r->depth + 15) / 16) * 2;
  if (r->depth != 1 && r->depth != 4 && r->depth != 8) return false;
  if (f.size() < 32 + mapBytes + stride * r->height) return false;
  const char *map = &f[32], *pixels = &f[32 + mapBytes];
  for (uint32_t y = 0; y < r->height; y++)
    for (uint32_t x = 0; x < r->width; x++) {
      size_t bit = size_t(x) * r->depth;
      uint32_t byte = uint8_t(pixels[y * stride + bit / 8]);
      uint32_t index = byte >> (8 - r->depth - bit % 8) & ((1u << r->depth) - 1);
      if (index >= r->mapEntries) return false;
      r->colours.push_back(uint32_t(uint8_t(map[index])) << 16 | uint32_t(uint8_t(map[r->mapEntries + index])) << 8 |
                           uint8_t(map[2 * r->mapEntries + index]));
    }
  return true;
}

// An 8-bit BMP 4 x 1 whose table holds `entries` colours (colorsUsed says
// so), its pixels using the first, second and last.
std::string PaletteBmp(uint32_t entries) {
  std::string b;
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) b += char(v >> (8 * i)); };
  auto le16 = [&](uint32_t v) { b += char(v), b += char(v >> 8); };
  uint32_t offset = 14 + 40 + 4 * entries;
  b += "BM";
  le32(offset + 4), le32(0), le32(offset);
  le32(40), le32(4), le32(1), le16(1), le16(8), le32(0), le32(4), le32(0), le32(0), le32(entries), le32(0);
  for (uint32_t i = 0; i < entries; i++) b += char(i * 5), b += char(255 - i), b += char(i * 11), b += char(0);
  b += char(0), b += char(1), b += char(entries - 1), b += char(0);
  return b;
}

TEST(EncodeColours, APaletteImageGetsTheLeastDepthThatHoldsItsEntries) {
  ScratchDir scratch;
  struct Case {
    uint32_t entries, depth;
  } cases[] = {{2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries");
    ASSERT_TRUE(PutFile(L"pal.bmp", PaletteBmp(c.entries)));
    ASSERT_EQ(Rasconv("encode pal.bmp pal.ras"), 0);
    Raster r;
    ASSERT_TRUE(ReadRaster(L"pal.ras", &r));
    EXPECT_EQ(r.depth, c.depth);
    EXPECT_EQ(r.mapEntries, c.entries);
    uint32_t last = c.entries - 1;
    EXPECT_EQ(r.colours[2], (last * 11 & 255) << 16 | (255 - last) << 8 | (last * 5 & 255));  // the table is blue, green, red
  }
}

// A colour picture 40 x 12 of a few hundred colours: smooth ramps, so that
// diffusion and plain mapping differ, with a busier band across the middle.
std::string RampPpm(std::vector<uint8_t> *rgb) {
  const int W = 40, H = 12;
  rgb->clear();
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      int busy = (y >= 5 && y < 8) ? ((x * 7 + y * 3) % 5) * 9 : 0;
      rgb->push_back(uint8_t(x * 6 + busy));
      rgb->push_back(uint8_t(y * 20));
      rgb->push_back(uint8_t(200 - x * 3));
    }
  std::string f = "P6\n40 12\n255\n";
  f.append(reinterpret_cast<const char *>(rgb->data()), rgb->size());
  return f;
}

std::vector<uint32_t> Expected(const std::vector<uint8_t> &rgb, int32_t colours, bool dither) {
  QuantizeSource source{rgb.data(), 40, 12, 3};
  QuantizePalette palette;
  std::vector<uint8_t> indices(40 * 12);
  std::vector<uint32_t> out;
  if (Quantize(&source, colours, dither, nullptr, indices.data(), &palette) != QUANTIZE_OK) return out;
  for (uint8_t i : indices) out.push_back(PackedRgb(palette.colours[i]));
  return out;
}

TEST(EncodeColours, ColourIsDitheredUnlessNoDither) {
  ScratchDir scratch;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(PutFile(L"ramp.ppm", RampPpm(&rgb)));
  for (uint32_t depth : {4u, 8u}) {
    SCOPED_TRACE(testing::Message() << "--depth " << depth);
    std::vector<uint32_t> dithered = Expected(rgb, 1 << depth, true), plain = Expected(rgb, 1 << depth, false);
    ASSERT_FALSE(dithered.empty());
    ASSERT_NE(dithered, plain);  // the picture tells the two apart
    std::string d = " --depth " + std::to_string(depth);
    ASSERT_EQ(Rasconv("encode ramp.ppm dithered.ras" + d), 0);
    ASSERT_EQ(Rasconv("encode ramp.ppm plain.ras --no-dither" + d), 0);
    Raster a, b;
    ASSERT_TRUE(ReadRaster(L"dithered.ras", &a));
    ASSERT_TRUE(ReadRaster(L"plain.ras", &b));
    EXPECT_EQ(a.depth, depth);
    EXPECT_EQ(b.depth, depth);
    EXPECT_LE(a.mapEntries, 1u << depth);
    EXPECT_TRUE(a.colours == dithered) << "the default is not the dithered reduction";
    EXPECT_TRUE(b.colours == plain) << "--no-dither is not the plain reduction";
  }
}

}  // namespace
