// Files written by fltSave read back by fltLoad: every depth, odd and even
// widths, both types, contents with long runs, lone 0x80 bytes and runs that
// cross rows, and read buffers that cut the encoded stream anywhere.
#include <string.h>

#include "support/fixture.h"
#include "support/load_host.h"
#include "support/save_host.h"

namespace {

using SaveRoundTrip = PluginTest;

struct Shape {
  int32_t width, height, depth, colors;
};

TEST_F(SaveRoundTrip, LoadGivesBackEverySavedRow) {
  const Shape shapes[] = {
      {1, 1, 8, 2},    {7, 3, 1, 2},    {16, 5, 1, 2},  {9, 4, 4, 16},  {10, 4, 4, 16},
      {5, 6, 8, 256},  {6, 6, 8, 0},    {3, 2, 24, 0},  {4, 7, 24, 0},  {3, 5, 32, 0},
      {301, 40, 8, 200}, {97, 33, 24, 0},
  };
  for (const Shape &s : shapes)
    for (int32_t format : {FORMAT_SUN_RASTER, FORMAT_SUN_RASTER_RLE})
      for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " at " << s.depth
                                        << " format " << format << " seed " << seed);
        SaveHost host;
        host.SetImage(s.width, s.height, s.depth, s.colors, seed);
        if (seed == 2)  // long runs across rows, each ending in a lone 0x80
          for (Bytes &row : host.rows)
            for (size_t i = 0; i < row.size(); ++i) row[i] = i + 1 == row.size() ? 0x80 : 0x41;
        SaveRequest r = host.Request("out.ras", s.depth, format, &settings);
        ASSERT_EQ(host.Save(&r), 1);
        const Bytes file = fs.files["out.ras"];
        uint32_t stride = SaveHost::Stride(s.depth, s.width);
        for (int32_t readBuffer : {1, 3, 4096}) {
          SCOPED_TRACE(readBuffer);
          LoadOutcome o = RunLoad(fs, settings, SetupFor(file, readBuffer), stride);
          ASSERT_EQ(o.result, 1);
          ASSERT_EQ(o.rows.size(), (size_t)s.height);
          for (int32_t i = 0; i < s.height; ++i) EXPECT_TRUE(o.rows[i] == host.rows[i]) << "row " << i;
          if (s.depth <= 8 && s.colors > 0) {
            ASSERT_GE(o.paletteCount, s.colors);
            for (int32_t i = 0; i < s.colors; ++i)
              EXPECT_EQ(memcmp(&o.palette[4 * i], &host.palette[8 + 4 * i], 3), 0) << "colour " << i;
          }
        }
      }
}

}  // namespace
