// info and decode: the probe on a handle the converter opened, then the load
// with the summary the probe filled, rows gathered through the row callback,
// and the palette and colour order applied here, in the host.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sunraster/checked.h"
#include "sunraster/format.h"
#include "tools/rasconv/commands.h"
#include "tools/rasconv/image.h"
#include "tools/rasconv/messages.h"
#include "tools/rasconv/progress.h"

namespace {

const int32_t READ_BUFFER_SIZE = 64 * 1024;

// Probes FILE through the plug-in; prints a message and returns false on failure.
bool Probe(PluginHost *host, const char *file, FileSummary *summary) {
  memset(summary, 0, sizeof *summary);
  host->io.lastError = 0;
  int32_t handle = host->settings.io.openFn(file, OPEN_READ_ONLY, MODE_READ, host->settings.io.openUser);
  if (handle == -1) {
    Fail(file, ResultCause(RESULT_OPEN_FAILED, OP_PROBE, host->io.lastError, 0));
    return false;
  }
  InfoRequest request;
  memset(&request, 0, sizeof request);
  request.fileHandle = handle;
  request.fileSummary = summary;
  request.settings = &host->settings;
  int32_t result = host->info(&request);
  host->settings.io.closeFn(handle, host->settings.io.closeUser);  // the probe leaves it open
  if (result != RESULT_SUCCESS) {
    Fail(file, ResultCause(result, OP_PROBE, host->io.lastError, 0));
    return false;
  }
  return true;
}

// What the row callback gathers: the pixel bytes of every row, without pad.
struct Gathered {
  uint8_t *rows;
  uint32_t rowBytes;
  int32_t height;
  Progress progress;
};

int32_t SUNRAS_CALL OnRow(FileSummary *, HostBitmap *, uint8_t *row, int32_t, int32_t index,
                          int32_t, uint32_t user) {
  Gathered *g = reinterpret_cast<Gathered *>(static_cast<uintptr_t>(user));
  if (!g->rows) {  // first row: the image is known to be wanted now
    uint32_t size = 0;
    if (!SizeMul(g->rowBytes, static_cast<uint32_t>(g->height), &size)) return RESULT_NO_MEMORY;
    g->rows = static_cast<uint8_t *>(calloc(size ? size : 1, 1));
    if (!g->rows) return RESULT_NO_MEMORY;
  }
  if (index >= 0 && index < g->height)
    memcpy(g->rows + static_cast<size_t>(index) * g->rowBytes, row, g->rowBytes);
  ProgressUpdate(&g->progress, static_cast<uint32_t>(index + 1), static_cast<uint32_t>(g->height));
  return RESULT_SUCCESS;
}

// The colours a pixel index stands for: the palette the bitmap received, or
// for a file without one the usual meaning of its depth.
void PaletteOf(PluginHost *host, const HostBitmap *bitmap, int32_t depth, uint8_t rgb[256][3],
               int32_t *count) {
  uint8_t entries[256 * 4];
  int32_t n = bitmap->colorCount > 0 ? host->lastPalette(bitmap, entries, 256) : -1;
  if (n > 256) n = 256;
  if (n > 0) {
    for (int32_t i = 0; i < n; i++) {  // entries are blue, green, red, reserved
      rgb[i][0] = entries[4 * i + 2];
      rgb[i][1] = entries[4 * i + 1];
      rgb[i][2] = entries[4 * i];
    }
    *count = n;
    return;
  }
  int32_t levels = depth == 1 ? 2 : depth == 4 ? 16 : 256;
  for (int32_t i = 0; i < levels; i++) {
    uint8_t v = static_cast<uint8_t>(depth == 1 ? (i ? 0 : 255) : i * 255 / (levels - 1));
    rgb[i][0] = rgb[i][1] = rgb[i][2] = v;
  }
  *count = levels;
}

// Pixels of the gathered rows as an image; grey when every colour used is.
bool BuildImage(PluginHost *host, const HostBitmap *bitmap, const Gathered *g, int32_t width,
                int32_t depth, Image *image) {
  if (!ImageAllocate(image, width, g->height, 3)) return false;
  uint8_t palette[256][3];
  int32_t colors = 0;
  if (depth <= 8) PaletteOf(host, bitmap, depth, palette, &colors);
  bool rgbOrder = bitmap->colorOrder == 0;
  bool grey = true;
  for (int32_t y = 0; y < g->height; y++) {
    const uint8_t *in = g->rows + static_cast<size_t>(y) * g->rowBytes;
    uint8_t *out = image->pixels + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; x++, out += 3) {
      if (depth <= 8) {
        uint32_t index = depth == 8 ? in[x]
                         : depth == 4 ? (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                      : (in[x >> 3] >> (7 - (x & 7))) & 1;
        static const uint8_t black[3] = {0, 0, 0};  // an index beyond the map
        const uint8_t *c = index < static_cast<uint32_t>(colors) ? palette[index] : black;
        out[0] = c[0], out[1] = c[1], out[2] = c[2];
      } else {
        const uint8_t *p = in + (depth == 32 ? 4 * x + 1 : 3 * x);  // 32 bits: pad byte first
        out[0] = rgbOrder ? p[0] : p[2];
        out[1] = p[1];
        out[2] = rgbOrder ? p[2] : p[0];
      }
      grey = grey && out[0] == out[1] && out[1] == out[2];
    }
  }
  if (grey) {  // keep one channel: a grey PNG or PAM
    size_t n = static_cast<size_t>(width) * g->height;
    for (size_t i = 0; i < n; i++) image->pixels[i] = image->pixels[3 * i];
    image->channels = 1;
  }
  return true;
}

}  // namespace

int CommandInfo(PluginHost *host, const char *file) {
  FileSummary s;
  if (!Probe(host, file, &s)) return 1;
  printf("%s: Sun raster file, %s\n", file,
         s.format == FORMAT_SUN_RASTER_RLE ? "byte-encoded (run-length)" : "standard");
  printf("  format code:  %d\n", s.format);
  printf("  width:        %d pixels\n", s.width);
  printf("  height:       %d pixels\n", s.height);
  printf("  depth:        %d bit%s per pixel\n", s.bitsPerPixel, s.bitsPerPixel == 1 ? "" : "s");
  printf("  image size:   %u bytes\n", static_cast<uint32_t>(s.imageSize));
  char name[sizeof s.compressionName + 1];
  memcpy(name, s.compressionName, sizeof s.compressionName);
  name[sizeof s.compressionName] = 0;
  printf("  compression:  %s\n", name);
  return 0;
}

int CommandDecode(PluginHost *host, const char *file, const char *out) {
  OutputKind kind = OutputKindOf(out);
  FileSummary summary;
  if (!Probe(host, file, &summary)) return 1;
  int32_t depth = summary.bitsPerPixel;
  uint32_t rowBytes = 0;
  if (!UnpaddedRowLength(depth, summary.width, &rowBytes)) rowBytes = 0;  // the load refuses it
  if (summary.width == 0 || summary.height == 0)
    return Fail(file, "image has no pixels (width or height is 0)");

  HostBitmap bitmap;
  memset(&bitmap, 0, sizeof bitmap);
  bitmap.width = summary.width;
  bitmap.height = summary.height;
  bitmap.bitsPerPixel = depth;
  Gathered g = {nullptr, rowBytes, summary.height, {}};
  ProgressStart(&g.progress, "decoding", file);

  LoadRequest request;
  memset(&request, 0, sizeof request);
  request.fileName = file;
  request.bitmap = &bitmap;
  request.rowCallback = OnRow;
  request.userData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g));
  request.readBufferSize = READ_BUFFER_SIZE;
  request.fileSummary = &summary;
  request.settings = &host->settings;
  host->io.lastError = 0;
  int32_t result = host->load(&request);
  if (result != RESULT_SUCCESS) {
    free(g.rows);
    ProgressEnd(&g.progress);
    return Fail(file, ResultCause(result, OP_LOAD, host->io.lastError, depth));
  }
  if (!g.rows) return Fail(file, "file holds no rows");
  Image image;
  bool built = BuildImage(host, &bitmap, &g, summary.width, depth, &image);
  free(g.rows);
  if (!built) {
    ProgressEnd(&g.progress);
    return Fail(file, "out of memory");
  }
  uint32_t error = 0;
  ImageStatus status = WriteImage(out, kind, &image, &error);
  ImageFree(&image);
  ProgressEnd(&g.progress);
  if (status != IMAGE_OK) return Fail(out, ImageCause(status, error));
  return 0;
}
