/*
 * Decodes a PNG held in memory into a PngImage and returns an error text, empty on success.
 * PngRead walks the chunks up to IEND, gathering the header, palette and joined IDAT data, and
 * only then passes that data to Inflate, which must yield exactly one filter byte plus the row
 * bytes for each row. Rows are unfiltered top to bottom, since each one is predicted from the
 * finished row above. The first problem ends the read and leaves the image partly filled.
 */
#include "tests/native/png_reference.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

namespace {

uint32_t Get32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

int Paeth(int a, int b, int c) {
  // Ties go to a, then b, then c: for a=14, b=8, c=10, p is 12 and the distances are 2, 4, 2, so a
  // wins.
  int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

std::string Inflate(const std::vector<uint8_t> &in, size_t expected, std::vector<uint8_t> *out) {
  out->assign(expected + 1, 0);  // one more: data beyond the rows shows
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return "inflateInit";
  z.next_in = const_cast<uint8_t *>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  int result = inflate(&z, Z_FINISH);
  size_t got = out->size() - z.avail_out;
  uInt left = z.avail_in;
  inflateEnd(&z);
  if (result != Z_STREAM_END) return "inflate: " + std::to_string(result);
  if (got != expected) return "inflated " + std::to_string(got) + " bytes, not " + std::to_string(expected);
  if (left) return "bytes after the zlib stream";
  out->resize(expected);
  return "";
}

}  // namespace

// The idat, rows and filters are appended to, so the image must start out empty.
std::string PngRead(const std::vector<uint8_t> &file, PngImage *image) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || memcmp(file.data(), signature, 8)) return "no signature";
  size_t at = 8;
  bool ended = false;
  while (!ended) {
    if (file.size() - at < 12) return "chunk cut short";
    uint32_t length = Get32(&file[at]);
    // At least 12 bytes remain here, so the subtraction cannot wrap.
    if (file.size() - at - 12 < length) return "chunk body cut short";
    const uint8_t *type = &file[at + 4], *body = type + 4;
    // The CRC covers the type and the body but not the length field.
    if (Get32(body + length) != crc32(0, type, length + 4)) return "bad CRC";
    std::string name(reinterpret_cast<const char *>(type), 4);
    if (name == "IHDR" && length == 13) {
      image->width = Get32(body);
      image->height = Get32(body + 4);
      image->depth = body[8];
      image->colour = body[9];
      if (body[10] || body[11] || body[12]) return "IHDR methods";
    } else if (name == "PLTE") {
      image->palette.assign(body, body + length);
    } else if (name == "IDAT") {
      image->idat.insert(image->idat.end(), body, body + length);
    } else if (name == "IEND") {
      ended = true;
    } else {
      return "unexpected chunk " + name;
    }
    at += 12 + length;
  }
  if (at != file.size()) return "bytes after IEND";
  uint32_t channels = image->colour == 2 ? 3 : 1;
  // Rounds up to whole bytes: 5 grey pixels of depth 4 are 20 bits, so n is 3.
  size_t n = (static_cast<size_t>(image->width) * channels * static_cast<uint32_t>(image->depth) + 7) / 8;
  size_t bpp = image->depth == 8 ? channels : 1;
  std::vector<uint8_t> data;
  std::string error = Inflate(image->idat, image->height * (n + 1), &data);
  if (!error.empty()) return error;
  // The row above the first counts as zeros.
  std::vector<uint8_t> up(n, 0);
  for (uint32_t y = 0; y < image->height; y++) {
    const uint8_t *f = &data[y * (n + 1)];
    std::vector<uint8_t> row(f + 1, f + 1 + n);
    for (size_t i = 0; i < n; i++) {
      // Bytes left of i in row are already unfiltered, because the row is decoded in place from
      // left to right.
      int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
      int predicted = f[0] == 1 ? a : f[0] == 2 ? b : f[0] == 3 ? (a + b) / 2 : f[0] == 4 ? Paeth(a, b, c) : 0;
      if (f[0] > 4) return "filter " + std::to_string(f[0]);
      // The sum is kept modulo 256: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(row[i] + predicted);
    }
    image->filters.push_back(f[0]);
    image->rows.push_back(row);
    up = row;
  }
  return "";
}
