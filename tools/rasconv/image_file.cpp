#include "tools/rasconv/image_file.h"

#include <stdlib.h>
#include <string.h>

#include <stb_image.h>
#include <zlib.h>

#include "tools/rasconv/bmp.h"
#include "tools/rasconv/gif.h"
#include "tools/rasconv/netpbm.h"
#include "tools/rasconv/tga.h"
#include "tools/rasconv/whole_file.h"

namespace {

uint32_t BigEndian32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// An indexed PNG keeps its indices: its palette is taken from the PLTE chunk,
// and stb reads a copy of the file whose PLTE is the full grey ramp 0, 1, 2
// ... 255, so that its grey reading yields each pixel's index itself (also an
// index beyond the file's palette).  Returns the entry count and the copy in
// *copy, 0 when the file is not indexed or its chunks do not parse (stb then
// reads it, or refuses it, as any other PNG).
int32_t TakePalette(const uint8_t *data, uint32_t size, uint8_t palette[256][3], uint8_t **copy) {
  *copy = nullptr;
  if (size < 33 || data[25] != 3) return 0;  // IHDR colour type 3: indexed
  uint32_t at = 8;
  while (size - at >= 12) {
    uint32_t length = BigEndian32(data + at);
    if (length > size - at - 12) return 0;
    const uint8_t *type = data + at + 4, *body = data + at + 8;
    if (!memcmp(type, "PLTE", 4)) {
      if (length % 3 || length == 0 || length > 768) return 0;
      uint32_t tail = at + 12 + length;
      uint8_t *c = static_cast<uint8_t *>(malloc(static_cast<size_t>(size) - length + 768));
      if (!c) return 0;
      memcpy(c, data, at);
      uint8_t *chunk = c + at;
      const uint8_t head[8] = {0, 0, 3, 0, 'P', 'L', 'T', 'E'};
      memcpy(chunk, head, 8);
      for (int i = 0; i < 256; i++) memset(chunk + 8 + 3 * i, i, 3);
      uLong crc = crc32(crc32(0, nullptr, 0), chunk + 4, 4 + 768);
      for (int k = 0; k < 4; k++) chunk[8 + 768 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
      memcpy(chunk + 12 + 768, data + tail, size - tail);
      int32_t n = static_cast<int32_t>(length / 3);
      for (int32_t i = 0; i < n; i++) memcpy(palette[i], body + 3 * i, 3);
      *copy = c;
      return n;
    }
    if (!memcmp(type, "IDAT", 4)) return 0;
    at += 12 + length;
  }
  return 0;
}

// PNG and JPEG through stb: the pixel limit applies before decoding; stb's
// own reason names what it could not read.
ReadResult ReadWithStb(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  ReadResult r;
  memset(&r, 0, sizeof r);
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) {
    ReadFail(&r, READ_NOT_THIS_FORMAT, "not a PNG, JPEG, BMP, TGA, GIF, PBM, PGM, PPM or PAM image");
    return r;
  }
  static const uint8_t PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bool png = size >= 33 && memcmp(data, PNG, 8) == 0;
  if (!ReadCheckSize(&r, options, static_cast<uint32_t>(w), static_cast<uint32_t>(h), size, UINT32_MAX)) return r;
  uint8_t palette[256][3];
  uint8_t *copy = nullptr;
  int32_t entries = png ? TakePalette(data, size, palette, &copy) : 0;
  int want = entries ? 1 : comp == 2 ? 4 : comp;  // grey with alpha keeps its alpha as colour with alpha
  stbi_uc *pixels = copy ? stbi_load_from_memory(copy, static_cast<int>(size - 3 * entries + 768), &w, &h, &comp, want)
                         : stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, want);
  free(copy);
  if (!pixels) {
    ReadFail(&r, READ_CORRUPT, "corrupt %s image (%s)", png ? "PNG" : "JPEG", stbi_failure_reason());
    return r;
  }
  // stb's block is the image's own (both free() it): no copy of a large image.
  image->pixels = pixels;
  image->width = w;
  image->height = h;
  image->channels = want;
  image->paletteCount = entries;
  if (entries) memcpy(image->palette, palette, sizeof palette[0] * static_cast<size_t>(entries));
  image->sourceDepth = want == 1 ? 8 : want == 3 ? 24 : 32;
  if (png) {
    // Indexed and low-depth grey files keep their depth: IHDR holds bit depth
    // and colour type at bytes 24 and 25.
    uint8_t bits = data[24], type = data[25];
    if (type == 3 || (type == 0 && bits < 8)) image->sourceDepth = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
  }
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
  *result = IsNetpbm(data, size) ? ReadNetpbm(data, size, options, image)
            : IsBmp(data, size)  ? ReadBmp(data, size, options, image)
            : IsGif(data, size)  ? ReadGif(data, size, options, image)
            : IsTga(data, size)  ? ReadTga(data, size, options, image)
                                 : ReadWithStb(data, size, options, image);
  free(data);
  return true;
}
