// fltSave speed on large images, standard and byte-encoded, written to
// memory through the program's own FileIoTable.  The conversion hands over
// rows already in the file's layout (one memcpy per row), so the figures show
// the DLL's own work beside the two memcpy references over the same bytes.
// Run by tools/bench.sh.
#include <stdio.h>
#include <string.h>

#include "bench/common.h"
#include "bench/images.h"
#include "bench/paths.h"
#include "support/plugin.h"

namespace {

const uint32_t EDGE = 4000;  // width and height of every image

// The host side of one save: the converted image in the file's layout.
struct Image {
  const char *name;
  int32_t depth;
  uint32_t stride;
  Bytes rows;  // stride × EDGE
  int32_t colors;
  double encodedGoal;  // byte-encoded save: limit as a multiple of the fresh memcpy
};

HostBitmap source, converted;
const Image *current;
Bytes hostRow;
Bytes paletteBlock(8 + 4 * 256, 0);
int32_t workBytes, baseBytes;

int32_t SUNRAS_CALL Begin(HostBitmap *, HostBitmap **c, int32_t, int32_t *, uint8_t **row, int32_t,
                          uint32_t, uint32_t, uint8_t **palette) {
  *c = &converted;
  *row = hostRow.data();
  *palette = paletteBlock.data();
  return 1;
}
int32_t SUNRAS_CALL End(HostBitmap *, HostBitmap **, int32_t *, uint8_t **, uint8_t **) { return 1; }
int32_t SUNRAS_CALL Row(HostBitmap *, HostBitmap *, uint8_t *destination, int32_t index, int32_t,
                        int32_t, uint32_t, uint32_t, uint8_t *) {
  if (index == 0) workBytes = Kernel::LiveBytes() - baseBytes;
  memcpy(destination, current->rows.data() + (size_t)index * current->stride, current->stride);
  return 1;
}

Image Make(const char *name, int32_t depth, int32_t colors, double encodedGoal = 3.0) {
  Image im;
  im.encodedGoal = encodedGoal;
  im.name = name;
  im.depth = depth;
  im.colors = colors;
  im.stride = depth == 1 ? (EDGE / 8 + 1) & ~1u : ((EDGE * depth / 8) + 1) & ~1u;
  return im;
}

std::vector<Image> Images() {
  std::vector<Image> images;
  // The load benchmark's smooth scene with light noise (in colour too).
  Scene scene(4242);
  auto photo = [&](uint32_t x, uint32_t y, int c) { return scene.SmoothNoisy(x, y, c); };
  Image gray = Make("8-bit photo-like", 8, 256);
  gray.rows = Draw(EDGE, EDGE, 1, gray.stride, photo);

  Image flat = Make("8-bit flat", 8, 256, 2.0);
  flat.rows = Draw(EDGE, EDGE, 1, flat.stride, [](uint32_t x, uint32_t y, int) { return FlatAreas(x, y); });

  Image rgb = Make("24-bit photo-like", 24, 0);
  rgb.rows = Draw(EDGE, EDGE, 3, rgb.stride, photo);

  // 1 bit, the photo dithered.
  Image bits = Make("1-bit dithered", 1, 2);
  bits.rows = Dither(gray.rows, gray.stride, EDGE, EDGE, bits.stride);

  images.push_back(std::move(gray));
  images.push_back(std::move(flat));
  images.push_back(std::move(rgb));
  images.push_back(std::move(bits));
  return images;
}

}  // namespace

int main() {
  MemFs fs;
  ThreadSettings settings = BenchInit(fs);
  for (int i = 0; i < 256; i++) paletteBlock[8 + 4 * i] = paletteBlock[9 + 4 * i] = paletteBlock[10 + 4 * i] = (uint8_t)i;
  std::vector<Image> images = Images();

  printf("fltSave to memory, %ux%u images, rows handed over in the file's layout; MB = 10^6 bytes\n"
         "of image rows; x warm / x fresh: save time as a multiple of the memcpy reference over\n"
         "the same bytes; byte-encoded cases on the SSE2 path, then on the portable one (as\n"
         "without SSE2)\n",
         EDGE, EDGE);
  PrintHeader("");
  for (const Image &im : images)
    for (int32_t format : {FORMAT_SUN_RASTER, FORMAT_SUN_RASTER_RLE}) {
      current = &im;
      bool encoded = format == FORMAT_SUN_RASTER_RLE;
      for (HostBitmap *b : {&source, &converted}) {
        memset(b, 0, sizeof *b);
        b->width = EDGE;
        b->height = EDGE;
        b->bitsPerPixel = im.depth;
        b->colorCount = im.colors;
      }
      hostRow.assign(im.stride, 0);
      fs.files["out.ras"] = Bytes();
      SaveRequest request = SaveRequestFor("out.ras", &source, {Begin, Row, End, 0, 0}, im.depth, format, 0, &settings);
      int32_t result = ThePlugin().save(&request);  // warm-up: the thread's settings record
      baseBytes = Kernel::LiveBytes();
      double seconds = 0;
      auto call = [&] { return ThePlugin().save(&request); };
      int32_t timed = BestOfCalls(5, call, &seconds);
      if (result == 1) result = timed;
      double portableSeconds = 0;
      if (encoded && result == 1) result = PortableBestOfCalls(5, call, &portableSeconds);
      if (result != 1) {
        printf("%s: save failed with %d\n", im.name, result);
        return 1;
      }
      uint32_t length = HeaderField(fs.files["out.ras"], 4);
      char name[64], note[96];
      snprintf(name, sizeof name, "%s, %s", im.name, encoded ? "encoded" : "standard");
      snprintf(note, sizeof note, "(data %.1f MB, work memory %d bytes)", length / 1e6, workBytes);
      size_t bytes = im.rows.size();
      double warm = WarmCopySeconds(bytes), fresh = FreshCopySeconds(bytes);
      PrintLine({name, bytes, seconds, warm, fresh, encoded ? "fresh" : "warm", encoded ? im.encodedGoal : 3.0, note});
      if (encoded)
        PrintLine({"  portable path", bytes, portableSeconds, warm, fresh, "fresh", 0,
                   PortableNote(portableSeconds, seconds)});
    }
  return 0;
}
