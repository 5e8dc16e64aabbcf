#include "tools/rasconv/readers/image_file.h"

#include <stdlib.h>
#include <string.h>

#include <stb_image.h>

#include "tools/rasconv/readers/bmp.h"
#include "tools/rasconv/readers/gif.h"
#include "tools/rasconv/readers/jpeg_check.h"
#include "tools/rasconv/readers/netpbm.h"
#include "tools/rasconv/readers/png_image.h"
#include "tools/rasconv/readers/png_reader.h"
#include "tools/rasconv/readers/tga.h"
#include "tools/rasconv/host/whole_file.h"

namespace {

// A JPEG is decoded by stb only once the check found its scans complete:
// stb fills what is missing with grey and says nothing.
ReadResult ReadJpeg(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  ReadResult r = CheckJpeg(data, size, options);
  if (r.kind != READ_OK) return r;
  int w = 0, h = 0, comp = 0;
  stbi_uc *pixels = nullptr;
  int want = 3;
  if (stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) {
    want = comp == 1 ? 1 : 3;
    pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, want);
  }
  if (!pixels) {
    ReadFail(&r, READ_CORRUPT, "corrupt: JPEG data (%s)", stbi_failure_reason());
    return r;
  }
  // stb's block is the image's own (both free() it): no copy of a large image.
  image->pixels = pixels;
  image->width = w;
  image->height = h;
  image->channels = want;
  image->paletteCount = 0;
  image->sourceDepth = want == 1 ? 8 : 24;
  return r;
}

ReadResult NotAnImage() {
  ReadResult r;
  memset(&r, 0, sizeof r);
  ReadFail(&r, READ_NOT_THIS_FORMAT, "not a PNG, JPEG, BMP, TGA, GIF, PBM, PGM, PPM or PAM image");
  return r;
}

ReadResult DamagedPngSignature() {
  ReadResult r;
  memset(&r, 0, sizeof r);
  ReadFail(&r, READ_CORRUPT, "corrupt: PNG signature damaged (its line ends converted, as by a transfer in text mode)");
  return r;
}

}  // namespace

bool ReadImage(HostFiles *files, const char *path, const ReadOptions *options, Image *image, ReadResult *result,
               uint32_t *systemError) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  memset(image, 0, sizeof *image);
  memset(result, 0, sizeof *result);
  if (!ReadWholeFile(files, path, &data, &size, systemError)) return false;
  // TGA has no signature: it comes last among the readers of its own.
  *result = IsNetpbm(data, size) ? ReadNetpbm(data, size, options, image)
            : IsPng(data, size)  ? ReadPngImage(data, size, options, image)
            : IsDamagedPng(data, size) ? DamagedPngSignature()
            : IsJpeg(data, size) ? ReadJpeg(data, size, options, image)
            : IsBmp(data, size)  ? ReadBmp(data, size, options, image)
            : IsGif(data, size)  ? ReadGif(data, size, options, image)
            : IsTga(data, size)  ? ReadTga(data, size, options, image)
                                 : NotAnImage();
  ReadSettle(result, image);
  free(data);
  return true;
}
