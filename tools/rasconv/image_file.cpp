#include "tools/rasconv/image_file.h"

#include <stdlib.h>
#include <string.h>

#include <stb_image.h>

#include "tools/rasconv/bmp.h"
#include "tools/rasconv/gif.h"
#include "tools/rasconv/jpeg_check.h"
#include "tools/rasconv/netpbm.h"
#include "tools/rasconv/png_reader.h"
#include "tools/rasconv/read_bridge.h"
#include "tools/rasconv/tga.h"
#include "tools/rasconv/whole_file.h"

namespace {

// A JPEG is decoded by stb only once the check found its scans complete:
// stb fills what is missing with grey and says nothing.
ImageStatus ReadJpeg(const uint8_t *data, uint32_t size, Image *image) {
  ImageStatus checked = CheckJpegImage(data, size);
  if (checked != IMAGE_OK) return checked;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) return IMAGE_NOT_RECOGNISED;
  int want = comp == 1 ? 1 : 3;
  stbi_uc *pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, want);
  if (!pixels) return IMAGE_CORRUPT;
  // stb's block is the image's own (both free() it): no copy of a large image.
  image->pixels = pixels;
  image->width = w;
  image->height = h;
  image->channels = want;
  image->paletteCount = 0;
  image->sourceDepth = want == 1 ? 8 : 24;
  return IMAGE_OK;
}

ImageStatus ReadOwnFormat(const uint8_t *data, uint32_t size, Image *image) {
  static const ReadOptions options = {0, false};
  ReadResult r = IsBmp(data, size)   ? ReadBmp(data, size, &options, image)
                 : IsGif(data, size) ? ReadGif(data, size, &options, image)
                                     : ReadTga(data, size, &options, image);
  return ImageStatusOf(r.kind);
}

}  // namespace

ImageStatus ReadImage(HostFiles *files, const char *path, Image *image, uint32_t *systemError) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  memset(image, 0, sizeof *image);
  if (!ReadWholeFile(files, path, &data, &size, systemError)) return IMAGE_CANNOT_OPEN;
  // TGA has no signature: it comes last among the readers of its own.
  ImageStatus status = IsNetpbm(data, size) ? ReadNetpbm(data, size, image)
                       : IsPng(data, size)  ? ReadPngImage(data, size, image)
                       : IsJpeg(data, size) ? ReadJpeg(data, size, image)
                       : IsBmp(data, size) || IsGif(data, size) || IsTga(data, size)
                           ? ReadOwnFormat(data, size, image)
                           : IMAGE_NOT_RECOGNISED;
  free(data);
  return status;
}
