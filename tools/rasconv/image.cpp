/*
 * Turns PNG and PBM, PGM or PPM files into 8-bit top-down pixel blocks and writes such blocks out
 * as PNG, PPM, PGM or PAM. Reading loads the file whole, picks the decoder by its first bytes and
 * fills an image that the caller releases with ImageFree. Writing first builds the complete output
 * in a growing memory buffer, whose failure flag is checked once at the end, so a failed encoding
 * never touches the target file.
 */
#include "tools/rasconv/image.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include "sunraster/checked.h"
#include "tools/rasconv/hostfile.h"

bool ImageAllocate(Image *image, int32_t width, int32_t height, int32_t channels) {
  // Cleared before the checks, so that after a refusal ImageFree has nothing to release.
  image->pixels = nullptr;
  image->width = width;
  image->height = height;
  image->channels = channels;
  uint32_t row = 0, size = 0;
  if (width < 0 || height < 0) return false;
  if (!SizeMul(static_cast<uint32_t>(width), static_cast<uint32_t>(channels), &row) ||
      !SizeMul(row, static_cast<uint32_t>(height), &size))
    return false;
  // A size of zero still asks for one byte, since calloc may return null for zero bytes and null
  // here must mean that memory ran out.
  image->pixels = static_cast<uint8_t *>(calloc(size ? size : 1, 1));
  return image->pixels != nullptr;
}

void ImageFree(Image *image) {
  free(image->pixels);
  // A second ImageFree on the same image then does nothing.
  image->pixels = nullptr;
}

// ---- netpbm input ----

namespace {

// The unread part of the file: `at` moves forward and never passes `end`, so end - at is the
// number of bytes left.
struct Cursor {
  const uint8_t *at;
  const uint8_t *end;
};

// Skips white space and comments, then reads a decimal number.
bool PnmNumber(Cursor *c, uint32_t *value) {
  for (;;) {
    while (c->at < c->end && (*c->at == ' ' || *c->at == '\t' || *c->at == '\r' || *c->at == '\n'))
      c->at++;
    if (c->at < c->end && *c->at == '#') {
      while (c->at < c->end && *c->at != '\n') c->at++;
      // White space or another comment may follow the comment's line, so both are skipped again
      // until neither is found.
      continue;
    }
    break;
  }
  if (c->at >= c->end || *c->at < '0' || *c->at > '9') return false;
  // 64 bits hold the value one digit past the 32-bit range, so 4294967296 is seen as too large
  // instead of wrapping to 0.
  uint64_t v = 0;
  while (c->at < c->end && *c->at >= '0' && *c->at <= '9') {
    v = v * 10 + (*c->at++ - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *value = static_cast<uint32_t>(v);
  // The cursor stays on the byte after the last digit; ReadPnm relies on this to find the start of
  // a binary raster.
  return true;
}

// A plain PBM packs no white space between its digits.
bool PlainBit(Cursor *c, uint32_t *value) {
  while (c->at < c->end && *c->at != '0' && *c->at != '1') {
    if (*c->at == '#') {
      while (c->at < c->end && *c->at != '\n') c->at++;
    } else if (*c->at == ' ' || *c->at == '\t' || *c->at == '\r' || *c->at == '\n') {
      c->at++;
    } else {
      return false;
    }
  }
  if (c->at >= c->end) return false;
  *value = static_cast<uint32_t>(*c->at++ - '0');
  return true;
}

// Needs at least two bytes of data and a kind from '1' to '6', which ReadImage checks. Kinds up to
// '3' hold the samples as text, the others as bytes. On failure no pixels stay allocated.
ImageStatus ReadPnm(const uint8_t *data, uint32_t size, Image *image) {
  Cursor c = {data + 2, data + size};
  char kind = static_cast<char>(data[1]);
  bool plain = kind <= '3';
  bool bits = kind == '1' || kind == '4';
  int32_t channels = (kind == '3' || kind == '6') ? 3 : 1;
  uint32_t width = 0, height = 0, maxval = 1;
  // A bitmap has no maximum value in its header, so for kinds 1 and 4 the next number is not read
  // and maxval stays 1.
  if (!PnmNumber(&c, &width) || !PnmNumber(&c, &height) || (!bits && !PnmNumber(&c, &maxval)))
    return IMAGE_CORRUPT;
  // The upper bound keeps both sizes within int32_t for the casts below, and a maxval of 0 would
  // divide by zero in the scaling.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || maxval == 0 ||
      maxval > 65535)
    return IMAGE_CORRUPT;
  if (!plain) {
    if (c.at >= c.end) return IMAGE_CORRUPT;
    c.at++;  // the single white-space byte before the raster
  }
  if (!ImageAllocate(image, static_cast<int32_t>(width), static_cast<int32_t>(height), channels))
    return IMAGE_NO_MEMORY;
  image->sourceDepth = bits ? 1 : channels == 3 ? 24 : 8;
  uint8_t *out = image->pixels;
  // A maxval of 255 still means one byte per sample; from 256 on each sample takes two, high byte
  // first.
  uint32_t bytesPerSample = maxval > 255 ? 2 : 1;
  for (uint32_t y = 0; y < height; y++) {
    if (bits && !plain) {
      // Packed rows start on a byte boundary: 10 pixels take (10 + 7) / 8 = 2 bytes, and the last
      // 6 bits are skipped.
      uint32_t rowBytes = (width + 7) / 8;
      if (static_cast<uint32_t>(c.end - c.at) < rowBytes) goto truncated;
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. A set bit
      // is black in PBM, hence 0.
      for (uint32_t x = 0; x < width; x++) *out++ = (c.at[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
      c.at += rowBytes;
      continue;
    }
    // The product cannot wrap, because ImageAllocate has already accepted the same row size.
    for (uint32_t i = 0; i < width * static_cast<uint32_t>(channels); i++) {
      uint32_t v = 0;
      if (bits) {
        if (!PlainBit(&c, &v)) goto truncated;
        *out++ = v ? 0 : 255;
        continue;
      }
      if (plain) {
        if (!PnmNumber(&c, &v)) goto truncated;
      } else {
        if (static_cast<uint32_t>(c.end - c.at) < bytesPerSample) goto truncated;
        v = bytesPerSample == 2 ? (uint32_t)c.at[0] << 8 | c.at[1] : c.at[0];
        c.at += bytesPerSample;
      }
      // Clamped so that the scaled result stays within 255. Adding half of maxval rounds to
      // nearest: 50 of 100 gives (12750 + 50) / 100 = 128.
      if (v > maxval) v = maxval;
      *out++ = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
    }
  }
  return IMAGE_OK;
truncated:
  // Rows decoded so far are dropped; a file cut short gives no partial image.
  ImageFree(image);
  return IMAGE_CORRUPT;
}

ImageStatus ReadPng(const uint8_t *data, uint32_t size, Image *image) {
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) return IMAGE_CORRUPT;
  int want = comp == 2 ? 4 : comp;  // grey with alpha keeps its alpha as colour with alpha
  // Asking for `want` channels makes stb convert to that layout, while comp still receives the
  // file's own count. The size computations below must therefore use want.
  stbi_uc *pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, want);
  if (!pixels) return IMAGE_CORRUPT;
  ImageStatus status = IMAGE_OK;
  if (!ImageAllocate(image, w, h, want)) {
    status = IMAGE_NO_MEMORY;
  } else {
    memcpy(image->pixels, pixels, static_cast<size_t>(w) * h * want);
    image->sourceDepth = want == 1 ? 8 : want == 3 ? 24 : 32;
    // Palette and low-depth grey files keep their depth: IHDR holds bit depth
    // and colour type at bytes 24 and 25.
    uint8_t bits = data[24], type = data[25];
    // Depths between the supported ones round up: 1 stays 1, 2 and 4 become 4, 8 stays 8. This
    // overrides the depth taken from the channels, as stb expands palette files to colour.
    if (type == 3 || (type == 0 && bits < 8)) image->sourceDepth = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
  }
  // The image holds its own copy by now, or none after a failed allocation, so stb's block is
  // released on both paths.
  stbi_image_free(pixels);
  return status;
}

}  // namespace

ImageStatus ReadImage(const char *path, Image *image, uint32_t *systemError) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  // Set before anything can fail: the pixels are non-null on return only with IMAGE_OK.
  image->pixels = nullptr;
  if (!ReadWholeFile(path, &data, &size, systemError)) return IMAGE_CANNOT_OPEN;
  ImageStatus status = IMAGE_NOT_RECOGNISED;
  static const uint8_t PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && memcmp(data, PNG, 8) == 0)
    status = ReadPng(data, size, image);
  else if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
    status = ReadPnm(data, size, image);
  free(data);
  return status;
}

// ---- output ----

OutputKind OutputKindOf(const char *path) {
  const char *dot = strrchr(path, '.');
  // A dot before the last separator belongs to a folder: "out.d/name" has no extension.
  if (!dot || strpbrk(dot, "/\\")) return OUTPUT_NONE;
  if (!lstrcmpiA(dot, ".png")) return OUTPUT_PNG;
  if (!lstrcmpiA(dot, ".ppm")) return OUTPUT_PPM;
  if (!lstrcmpiA(dot, ".pgm")) return OUTPUT_PGM;
  if (!lstrcmpiA(dot, ".pam")) return OUTPUT_PAM;
  return OUTPUT_NONE;
}

namespace {

// The output file while it is built. Once failed is set it stays set, and the data up to then
// still has to be freed by WriteImage.
struct Buffer {
  uint8_t *data;
  uint32_t size;
  uint32_t capacity;
  bool failed;
};

void Append(Buffer *b, const void *bytes, uint32_t count) {
  // Later pieces are ignored after a failure, so callers may go on appending and check the flag
  // once.
  if (b->failed) return;
  uint32_t need = 0;
  if (!SizeAdd(b->size, count, &need)) {
    b->failed = true;
    return;
  }
  if (need > b->capacity) {
    // Doubling keeps the number of reallocations low: from 4096, a need of 10000 grows to 8192 and
    // then 16384. Where doubling would pass SIZE_LIMIT, exactly the need is taken.
    uint32_t grown = b->capacity < 4096 ? 4096 : b->capacity;
    while (grown < need) grown = grown > SIZE_LIMIT / 2 ? need : grown * 2;
    // Kept in a separate pointer, since a failed realloc leaves the old block allocated and
    // b->data must still reach it.
    uint8_t *bigger = static_cast<uint8_t *>(realloc(b->data, grown));
    if (!bigger) {
      b->failed = true;
      return;
    }
    b->data = bigger;
    b->capacity = grown;
  }
  memcpy(b->data + b->size, bytes, count);
  b->size = need;
}

// stb's callback returns nothing, so a failed append shows only in the buffer's flag.
void StbSink(void *context, void *data, int size) {
  Append(static_cast<Buffer *>(context), data, static_cast<uint32_t>(size));
}

// Samples of one row in the channel count the file wants.
void SamplesOfRow(const Image *image, int32_t y, int32_t channels, uint8_t *out) {
  const uint8_t *in = image->pixels + static_cast<size_t>(y) * image->width * image->channels;
  for (int32_t x = 0; x < image->width; x++, in += image->channels) {
    uint8_t r = in[0], g = image->channels >= 3 ? in[1] : in[0], b = image->channels >= 3 ? in[2] : in[0];
    // Colour is reduced to grey by Luma: pure red gives (299 * 255 + 500) / 1000 = 76. In the
    // other case grey is repeated three times; alpha is dropped in both.
    if (channels == 1) {
      *out++ = image->channels == 1 ? in[0] : Luma(r, g, b);
    } else {
      *out++ = r;
      *out++ = g;
      *out++ = b;
    }
  }
}

}  // namespace

ImageStatus WriteImage(const char *path, OutputKind kind, const Image *image,
                       uint32_t *systemError) {
  // PPM and PGM fix the channel count; PNG and PAM follow the image, with grey as 1 and anything
  // else as 3.
  int32_t channels = kind == OUTPUT_PPM ? 3 : kind == OUTPUT_PGM ? 1 : image->channels == 1 ? 1 : 3;
  Buffer file = {nullptr, 0, 0, false};
  uint32_t rowBytes = static_cast<uint32_t>(image->width) * channels;  // fits: the image exists
  uint8_t *row = static_cast<uint8_t *>(malloc(rowBytes ? rowBytes : 1));
  if (!row) return IMAGE_NO_MEMORY;
  if (kind == OUTPUT_PNG) {
    uint8_t *converted = nullptr;
    uint32_t size = 0;
    if (SizeMul(rowBytes, static_cast<uint32_t>(image->height), &size))
      converted = static_cast<uint8_t *>(malloc(size ? size : 1));
    if (converted) {
      // stb's PNG writer takes the whole picture in one block, unlike the netpbm branch, which
      // converts and appends row by row.
      for (int32_t y = 0; y < image->height; y++) SamplesOfRow(image, y, channels, converted + (size_t)y * rowBytes);
      if (!stbi_write_png_to_func(StbSink, &file, image->width, image->height, channels, converted,
                                  static_cast<int>(rowBytes)))
        file.failed = true;
      free(converted);
    } else {
      file.failed = true;
    }
  } else {
    // The longest header, PAM in grey with two ten-digit sizes, has 83 characters, so n is always
    // the full length.
    char header[128];
    int n;
    if (kind == OUTPUT_PAM)
      n = snprintf(header, sizeof header, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                   image->width, image->height, channels, channels == 1 ? "GRAYSCALE" : "RGB");
    else
      n = snprintf(header, sizeof header, "P%c\n%d %d\n255\n", channels == 1 ? '5' : '6',
                   image->width, image->height);
    Append(&file, header, static_cast<uint32_t>(n));
    for (int32_t y = 0; y < image->height && !file.failed; y++) {
      SamplesOfRow(image, y, channels, row);
      Append(&file, row, rowBytes);
    }
  }
  free(row);
  // The buffer's flag does not tell causes apart, so a failure of the PNG writer is reported as
  // lack of memory too.
  if (file.failed) {
    free(file.data);
    return IMAGE_NO_MEMORY;
  }
  // Tells a target that could not be created from one that failed while being written; both leave
  // their cause in *systemError.
  bool createFailed = false;
  bool ok = WriteWholeFile(path, file.data, file.size, systemError, &createFailed);
  free(file.data);
  if (ok) return IMAGE_OK;
  return createFailed ? IMAGE_CANNOT_CREATE : IMAGE_CANNOT_WRITE;
}
