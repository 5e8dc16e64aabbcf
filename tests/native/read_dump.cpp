// Reads one BMP, TGA or GIF file with the converter's readers and writes
// "width height channels paletteCount\n", the pixels and the palette to
// standard output, for comparison with other readers; the cause goes to
// standard error, and the status is 1 when no image results.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "testkit/bytes.h"
#include "tools/rasconv/readers/bmp.h"
#include "tools/rasconv/readers/gif.h"
#include "tools/rasconv/readers/tga.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: read_dump FILE\n");
    return 2;
  }
  Bytes bytes = FileBytes(argv[1]);
  const uint8_t *d = bytes.data();
  uint32_t n = static_cast<uint32_t>(bytes.size());
  ReadOptions options = {0, false};
  Image image;
  ReadResult r = IsBmp(d, n) ? ReadBmp(d, n, &options, &image)
                 : IsGif(d, n) ? ReadGif(d, n, &options, &image)
                               : ReadTga(d, n, &options, &image);
  ReadSettle(&r, &image);
  if (r.kind != READ_OK) {
    fprintf(stderr, "%s\n", r.cause);
    return 1;
  }
  printf("%d %d %d %d\n", image.width, image.height, image.channels, image.paletteCount);
  fwrite(image.pixels, 1, static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * static_cast<size_t>(image.channels), stdout);
  fwrite(image.palette, 3, static_cast<size_t>(image.paletteCount), stdout);
  ImageFree(&image);
  return 0;
}
