// Saves an image of 13 x 7 pixels at 1 bit and at 8 bits through sunras.dll
// with a converted bitmap of no colours, as nomap1.ras and nomap8.ras in the
// working directory, and beside each the pixels every reader must see
// (nomap1.pbm, nomap8.pgm): without a colour map a set bit is black and an
// 8-bit value is that level of grey.
#include <stdio.h>

#include <string>

#include "support/memfs.h"
#include "support/save_host.h"

namespace {

const int32_t WIDTH = 13, HEIGHT = 7;  // odd: the rows are padded

bool WriteFile(const std::string &name, const std::string &head, const Bytes &body) {
  FILE *f = fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(head.data(), 1, head.size(), f) == head.size() &&
            fwrite(body.data(), 1, body.size(), f) == body.size();
  return fclose(f) == 0 && ok;
}

bool SaveWithoutColours(int32_t depth) {
  const std::string base = "nomap" + std::to_string(depth);
  MemFs fs;
  ThreadSettings settings = fs.Settings();
  SaveHost host;
  host.SetImage(WIDTH, HEIGHT, depth, 0, (uint32_t)depth);
  ThreadSettings io = host.WrapIo(settings);
  SaveRequest request = host.Request("out.ras", depth, FORMAT_SUN_RASTER, &io);
  int32_t result = host.Save(&request);
  if (result != RESULT_SUCCESS) {
    fprintf(stderr, "save at %d bits: %d\n", (int)depth, (int)result);
    return false;
  }
  // The pixels without the pad bits and bytes of the rows.
  const uint32_t bytesPerRow = depth == 1 ? (WIDTH + 7) / 8 : WIDTH;
  Bytes pixels;
  for (const Bytes &row : host.rows) pixels.insert(pixels.end(), row.begin(), row.begin() + bytesPerRow);
  const std::string size = std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\n";
  return WriteFile(base + ".ras", "", fs.files["out.ras"]) &&
         (depth == 1 ? WriteFile(base + ".pbm", "P4\n" + size, pixels)
                     : WriteFile(base + ".pgm", "P5\n" + size + "255\n", pixels));
}

}  // namespace

int main() { return SaveWithoutColours(1) && SaveWithoutColours(8) ? 0 : 1; }
