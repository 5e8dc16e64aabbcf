// The converter's colour quantizer, timed.
//
//   quantize_bench                      a 4000 x 4000 photo-like scene reduced to
//                                       16 and 256 colours, with and without
//                                       error diffusion: seconds (best of 3)
//   quantize_bench IN.ppm N dither|plain OUT.ppm
//                                       one reduction of a netpbm image; writes
//                                       the reduced image as a PPM for
//                                       bench/quantize.sh to compare, and prints
//                                       its seconds (best of 3)
//
// Only the quantizer is timed (reading and writing files is not).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench/common.h"
#include "bench/images.h"
#include "tools/rasconv/readers/netpbm.h"
#include "tools/rasconv/colour/quantize.h"

namespace {

const int REPS = 3;

// The outcome of timed reductions: `indices` holds one byte per pixel in row order without
// padding, each selecting an entry of `palette`; `seconds` is the shortest run.
struct Reduced {
  QuantizeStatus status;
  QuantizePalette palette;
  std::vector<uint8_t> indices;
  double seconds;
};

// Every run writes to the same status, palette and indices, so these are the last run's, while the
// time is that of the fastest.
Reduced Reduce(const QuantizeSource &source, int32_t colours, bool dither) {
  Reduced r;
  // Quantize gets a bare pointer, so the room must exist beforehand: 16,000,000 bytes for 4000 x
  // 4000. Sizing it here also keeps the allocation out of the timing.
  r.indices.resize((size_t)source.width * source.height);
  r.seconds = Best(REPS, [&] { r.status = Quantize(&source, colours, dither, nullptr, r.indices.data(), &r.palette); });
  return r;
}

int Scene4000() {
  const uint32_t EDGE = 4000;
  Scene scene(777);
  // The scene is captured by reference because each pixel may advance its noise generator. It is
  // drawn once, 48,000,000 bytes in rows of 12,000, so all the reductions work on the same pixels.
  Bytes rgb = Draw(EDGE, EDGE, 3, 3 * EDGE, [&](uint32_t x, uint32_t y, int c) { return scene.Photo(x, y, c); });
  QuantizeSource source{rgb.data(), (int32_t)EDGE, (int32_t)EDGE, 3};
  printf("Colour reduction of a %u x %u photo-like scene, best of %d\n\n", EDGE, EDGE, REPS);
  printf("| colours | error diffusion | s | palette entries |\n|---|---|---|---|\n");
  for (int32_t colours : {16, 256})
    for (bool dither : {true, false}) {
      Reduced r = Reduce(source, colours, dither);
      if (r.status != QUANTIZE_OK) {
        printf("quantize failed: status %d\n", (int)r.status);
        return 1;
      }
      printf("| %d | %s | %.3f | %d |\n", (int)colours, dither ? "limited diffusion" : "none", r.seconds,
             (int)r.palette.count);
    }
  return 0;
}

bool ReadFile(const char *path, std::vector<uint8_t> *bytes) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  uint8_t block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) bytes->insert(bytes->end(), block, block + n);
  fclose(f);
  return true;
}

// Turns indices back into colours a row at a time. With a width of 10, pixel (2, 1) takes index 12
// and fills row bytes 6 to 8, in the palette's own byte order.
bool WritePpm(const char *path, const Image &image, const Reduced &r) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", (int)image.width, (int)image.height);
  std::vector<uint8_t> row(3 * (size_t)image.width);
  bool ok = true;
  for (int32_t y = 0; y < image.height && ok; y++) {
    for (int32_t x = 0; x < image.width; x++)
      memcpy(&row[3 * (size_t)x], r.palette.colours[r.indices[(size_t)y * image.width + x]], 3);
    ok = fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // fclose comes first in the expression so that the file is closed even after a short write; it
  // can itself fail when buffered bytes are flushed.
  return fclose(f) == 0 && ok;
}

int OneFile(const char *in, int32_t colours, bool dither, const char *out) {
  std::vector<uint8_t> bytes;
  Image image;
  const ReadOptions options = {0, false};
  // The parser runs only when the file could be opened, since || stops at the first failure.
  if (!ReadFile(in, &bytes) || ReadNetpbm(bytes.data(), (uint32_t)bytes.size(), &options, &image).kind != READ_OK) {
    fprintf(stderr, "quantize_bench: cannot read %s as netpbm\n", in);
    return 1;
  }
  // The source borrows the image's pixels, so ImageFree has to wait until the reduction is over.
  QuantizeSource source{image.pixels, image.width, image.height, image.channels};
  Reduced r = Reduce(source, colours, dither);
  int result = 0;
  if (r.status != QUANTIZE_OK) {
    fprintf(stderr, "quantize_bench: %s: status %d\n", in, (int)r.status);
    result = 1;
  } else if (!WritePpm(out, image, r)) {
    fprintf(stderr, "quantize_bench: cannot write %s\n", out);
    result = 1;
  } else {
    // Standard output carries nothing but this number; messages go to stderr.
    printf("%.3f\n", r.seconds);
  }
  ImageFree(&image);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 1) return Scene4000();
  // strcmp gives 0 on a match, so this rejects a third argument that is neither word. The count is
  // tested first, which guarantees that argv[3] exists.
  if (argc != 5 || (strcmp(argv[3], "dither") && strcmp(argv[3], "plain"))) {
    fprintf(stderr, "usage: quantize_bench [IN.ppm COLOURS dither|plain OUT.ppm]\n");
    return 2;
  }
  return OneFile(argv[1], atoi(argv[2]), !strcmp(argv[3], "dither"), argv[4]);
}
