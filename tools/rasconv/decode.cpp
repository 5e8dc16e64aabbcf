// info and decode: the probe on a handle the converter opened, then the load
// with the summary the probe filled.  Decode streams: each row goes from the
// row callback through the output writer to the file, so that the converter
// holds a few rows of pixels whatever the image size.  The palette and the
// colour order are applied here, in the host.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sunraster/checked.h"
#include "sunraster/format.h"
#include "tools/rasconv/commands.h"
#include "tools/rasconv/json.h"
#include "tools/rasconv/messages.h"
#include "tools/rasconv/outfile.h"
#include "tools/rasconv/png_writer.h"
#include "tools/rasconv/progress.h"
#include "tools/rasconv/replace.h"

namespace {


// Probes FILE through the plug-in; on failure returns false with the cause.
bool Probe(PluginHost *host, const char *file, FileSummary *summary, const char **cause) {
  int32_t result = PluginProbe(host, file, summary);
  if (result != RESULT_SUCCESS) *cause = ResultCause(result, OP_PROBE, host->io.lastError, 0);
  return result == RESULT_SUCCESS;
}

// A decode in progress: what the first row decides, and the writer.
struct Decoding {
  PluginHost *host;
  const char *out;
  OutputKind kind;
  const DecodeOptions *options;
  int32_t width, height, depth;
  bool started;
  bool failed;  // the output failed; the cause names the output file
  const char *cause;
  // Pixel meaning: the palette (depths up to 8) and the order of colour bytes.
  int32_t colours;
  uint8_t palette[256][3];
  bool rgbOrder;
  bool greyRamp;     // index i is grey level i of the depth: a grey image
  bool greyPalette;  // every entry is grey
  int32_t reach;     // entries the pixels use (the highest index + 1), or 0 unknown
  bool bwPalette;    // every entry is black or white (1 bit)
  int32_t channels;  // samples per pixel of a PNM or PAM output
  Replacement target;  // the output goes under a temporary name until it is complete
  OutFile file;
  PngWriter *png;
  uint8_t *line;  // one output row
  uint32_t lineBytes;
  Progress progress;
};

// The colours the indices stand for, and what kind of palette they make.
void TakePalette(Decoding *d, const HostBitmap *bitmap) {
  d->colours = PluginPalette(d->host, bitmap, d->depth, d->palette);
  const int32_t levels = 1 << d->depth;
  d->greyRamp = d->colours == levels;
  d->greyPalette = d->bwPalette = true;
  for (int32_t i = 0; i < d->colours; i++) {
    const uint8_t *c = d->palette[i];
    bool grey = c[0] == c[1] && c[1] == c[2];
    d->greyPalette = d->greyPalette && grey;
    d->bwPalette = d->bwPalette && grey && (c[0] == 0 || c[0] == 255);
    d->greyRamp = d->greyRamp && grey && c[0] == i * 255 / (levels - 1);
  }
}

bool WriteOut(void *context, const void *bytes, uint32_t count) {
  return OutFileWrite(static_cast<OutFile *>(context), bytes, count);
}

// Why the output stopped: the file's own failure, or else memory that the
// writer lacked.
const char *OutputCause(const OutFile *f) {
  if (!f->failed) return "out of memory";
  return ImageCause(f->createFailed ? IMAGE_CANNOT_CREATE : IMAGE_CANNOT_WRITE, f->error);
}

// The first row: the palette is known, the output opens.
bool Start(Decoding *d, const HostBitmap *bitmap) {
  d->started = true;
  d->rgbOrder = bitmap->colorOrder == 0;
  if (d->depth <= 8) TakePalette(d, bitmap);
  if (!ReplacementBegin(&d->target, d->out)) {
    d->cause = "out of memory";
    return false;
  }
  if (!OutFileOpen(&d->file, ReplacementPath(&d->target))) {
    d->cause = d->file.createFailed ? OutputCause(&d->file) : "out of memory";
    return false;
  }
  uint32_t w = static_cast<uint32_t>(d->width), h = static_cast<uint32_t>(d->height);
  if (d->kind == OUTPUT_PNG) {
    PngFormat f;
    memset(&f, 0, sizeof f);
    f.width = w;
    f.height = h;
    f.bitDepth = d->depth <= 8 ? d->depth : 8;
    f.colour = d->depth > 8 ? PNG_RGB : d->greyRamp ? PNG_GREY : PNG_INDEXED;
    // Pixels that outrun the map show black, as in every other output: the
    // PNG palette gets black entries up to the highest index used.
    f.paletteCount = d->reach > d->colours ? d->reach : d->colours;
    memcpy(f.palette, d->palette, sizeof f.palette);
    for (int32_t i = d->colours; i < f.paletteCount; i++) memset(f.palette[i], 0, 3);
    if (f.colour == PNG_GREY && d->reach > d->colours) f.colour = PNG_INDEXED;
    d->png = PngWriterBegin(&f, d->options->level, d->options->threads, WriteOut, &d->file);
    if (!d->png) {
      d->cause = OutputCause(&d->file);
      return false;
    }
    uint32_t bytes = 0;
    if (!UnpaddedRowLength(d->depth > 8 ? 24 : d->depth, d->width, &bytes)) bytes = 0;
    d->lineBytes = bytes;
  } else {
    char header[160];
    int n;
    bool grey = d->depth <= 8 && d->greyPalette;
    if (d->kind == OUTPUT_PAM) {
      bool bw = grey && d->depth == 1 && d->bwPalette;
      d->channels = grey ? 1 : 3;
      n = snprintf(header, sizeof header, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", w,
                   h, d->channels, bw ? 1 : 255, bw ? "BLACKANDWHITE" : grey ? "GRAYSCALE" : "RGB");
      if (bw) d->channels = 0;  // samples 0 and 1
    } else if (d->kind == OUTPUT_PBM) {
      d->channels = -1;  // packed bits, 1 black
      n = snprintf(header, sizeof header, "P4\n%u %u\n", w, h);
    } else {
      d->channels = d->kind == OUTPUT_PPM ? 3 : 1;
      n = snprintf(header, sizeof header, "P%c\n%u %u\n255\n", d->channels == 1 ? '5' : '6', w, h);
    }
    uint32_t bytes = d->channels < 0 ? (w + 7) / 8 : w * static_cast<uint32_t>(d->channels ? d->channels : 1);
    d->lineBytes = bytes;
    if (!OutFileWrite(&d->file, header, static_cast<uint32_t>(n))) {
      d->cause = OutputCause(&d->file);
      return false;
    }
  }
  d->line = static_cast<uint8_t *>(malloc(d->lineBytes ? d->lineBytes : 1));
  if (!d->line) d->cause = "out of memory";
  return d->line != nullptr;
}

inline const uint8_t *ColourAt(const Decoding *d, const uint8_t *row, int32_t x, uint8_t rgb[3]) {
  static const uint8_t black[3] = {0, 0, 0};  // an index beyond the map
  if (d->depth <= 8) {
    uint32_t index = PixelIndex(row, d->depth, x);
    return index < static_cast<uint32_t>(d->colours) ? d->palette[index] : black;
  }
  const uint8_t *p = row + (d->depth == 32 ? 4 * x + 1 : 3 * x);  // 32 bits: pad byte first
  rgb[0] = d->rgbOrder ? p[0] : p[2];
  rgb[1] = p[1];
  rgb[2] = d->rgbOrder ? p[2] : p[0];
  return rgb;
}

// One file row in the output's layout, in d->line (or the row itself).
const uint8_t *Convert(Decoding *d, const uint8_t *row) {
  uint8_t *out = d->line;
  if (d->kind == OUTPUT_PNG) {
    if (d->depth <= 8) return row;  // indices or grey levels as stored, packed alike
    if (d->rgbOrder && d->depth == 24) return row;
    for (int32_t x = 0; x < d->width; x++, out += 3) {
      uint8_t rgb[3];
      memcpy(out, ColourAt(d, row, x, rgb), 3);
    }
    return d->line;
  }
  if (d->channels < 0) memset(out, 0, d->lineBytes);
  for (int32_t x = 0; x < d->width; x++) {
    uint8_t rgb[3];
    const uint8_t *c = ColourAt(d, row, x, rgb);
    switch (d->channels) {
      case -1: out[x >> 3] |= static_cast<uint8_t>((Luma(c[0], c[1], c[2]) < 128) << (7 - (x & 7))); break;
      case 0: out[x] = c[0] ? 1 : 0; break;
      case 1: out[x] = d->depth <= 8 && d->greyPalette ? c[0] : Luma(c[0], c[1], c[2]); break;
      default: memcpy(out + 3 * x, c, 3);
    }
  }
  return d->line;
}

int32_t SUNRAS_CALL OnRow(FileSummary *, HostBitmap *bitmap, uint8_t *row, int32_t, int32_t index, int32_t,
                          uint32_t user) {
  Decoding *d = reinterpret_cast<Decoding *>(static_cast<uintptr_t>(user));
  if (!d->started && !Start(d, bitmap)) {
    d->failed = true;
    return 0;
  }
  if (index < 0 || index >= d->height) return RESULT_SUCCESS;
  const uint8_t *line = Convert(d, row);
  bool ok = d->png ? PngWriterRow(d->png, line) : OutFileWrite(&d->file, line, d->lineBytes);
  if (!ok) {
    d->failed = true;
    d->cause = OutputCause(&d->file);
    return 0;
  }
  ProgressUpdate(&d->progress, static_cast<uint32_t>(index + 1), static_cast<uint32_t>(d->height));
  return RESULT_SUCCESS;
}

// The pre-pass of an indexed file whose map is shorter than its depth allows:
// how far the pixels reach into the map, so that the PNG palette covers
// every index.  It stops at the first row when the map is full.
struct Reach {
  PluginHost *host;
  int32_t width, depth;
  int32_t highest;
  bool needed;
};

const int32_t REACH_ENOUGH = 2;  // the callback's stop value: nothing to learn

int32_t SUNRAS_CALL OnReachRow(FileSummary *, HostBitmap *bitmap, uint8_t *row, int32_t, int32_t index, int32_t,
                               uint32_t user) {
  Reach *r = reinterpret_cast<Reach *>(static_cast<uintptr_t>(user));
  if (index == 0) {
    int32_t n = bitmap->colorCount > 0 ? r->host->getPalette(bitmap, nullptr, 0) : -1;
    r->host->releasePalette(bitmap);
    if (n >= (1 << r->depth) || n <= 0) return REACH_ENOUGH;  // full map, or made up: all indices covered
    r->needed = true;
  }
  for (int32_t x = 0; x < r->width; x++) {
    int32_t i = static_cast<int32_t>(PixelIndex(row, r->depth, x));
    if (i > r->highest) r->highest = i;
  }
  return RESULT_SUCCESS;
}

// 0 when nothing outruns the map or the pre-pass fails (the real load then
// reports the failure).
int32_t MapReach(PluginHost *host, const char *file, FileSummary *summary) {
  Reach r = {host, summary->width, summary->bitsPerPixel, -1, false};
  HostBitmap bitmap;
  int32_t result = PluginLoad(host, file, summary, &bitmap, OnReachRow, &r);
  return result == RESULT_SUCCESS && r.needed ? r.highest + 1 : 0;
}

}  // namespace

int CommandInfo(PluginHost *host, const char *file, bool json) {
  FileSummary s;
  const char *cause = nullptr;
  bool ok = Probe(host, file, &s, &cause);
  char name[sizeof s.compressionName + 1];
  memcpy(name, s.compressionName, sizeof s.compressionName);
  name[sizeof s.compressionName] = 0;
  bool rle = s.format == FORMAT_SUN_RASTER_RLE;
  if (json) {
    printf("{\"file\":");
    PrintJsonString(stdout, file);
    if (ok) {
      printf(",\"type\":\"%s\",\"format_code\":%d,\"width\":%d,\"height\":%d,\"depth\":%d,"
             "\"image_size\":%u,\"compression\":",
             rle ? "byte-encoded" : "standard", s.format, s.width, s.height, s.bitsPerPixel,
             static_cast<uint32_t>(s.imageSize));
      PrintJsonString(stdout, name);
    } else {
      printf(",\"error\":");
      PrintJsonString(stdout, cause);
    }
    printf("}\n");
    fflush(stdout);
  }
  if (!ok) return Fail(file, cause);
  if (json) return 0;
  printf("%s: Sun raster file, %s\n", file, rle ? "byte-encoded (run-length)" : "standard");
  printf("  format code:  %d\n", s.format);
  printf("  width:        %d pixels\n", s.width);
  printf("  height:       %d pixels\n", s.height);
  printf("  depth:        %d bit%s per pixel\n", s.bitsPerPixel, s.bitsPerPixel == 1 ? "" : "s");
  printf("  image size:   %u bytes\n", static_cast<uint32_t>(s.imageSize));
  printf("  compression:  %s\n", name);
  return 0;
}

int CommandDecode(PluginHost *host, const char *file, const char *out, const DecodeOptions *options) {
  FileSummary summary;
  const char *cause = nullptr;
  if (!Probe(host, file, &summary, &cause)) return Fail(file, cause);
  if (summary.width == 0 || summary.height == 0)
    return Fail(file, "image has no pixels (width or height is 0)");

  Decoding d;
  memset(&d, 0, sizeof d);
  d.host = host;
  d.out = out;
  d.kind = options->kind;
  d.options = options;
  d.width = summary.width;
  d.height = summary.height;
  d.depth = summary.bitsPerPixel;
  ProgressStart(&d.progress, "decoding", file);
  if (d.kind == OUTPUT_PNG && (d.depth == 1 || d.depth == 4 || d.depth == 8)) d.reach = MapReach(host, file, &summary);

  HostBitmap bitmap;
  int32_t result = PluginLoad(host, file, &summary, &bitmap, OnRow, &d);
  bool ok = result == RESULT_SUCCESS && d.started && !d.failed;
  if (d.png) {
    ok = ok ? PngWriterFinish(d.png) : (PngWriterAbandon(d.png), false);
    if (!ok && !d.failed && result == RESULT_SUCCESS) d.failed = true, d.cause = OutputCause(&d.file);
  }
  if (d.started && !OutFileClose(&d.file, ok) && ok) {
    ok = false;
    d.failed = true;
    d.cause = OutputCause(&d.file);
  }
  uint32_t error = 0;
  if (!ok) {
    ReplacementDiscard(&d.target);
  } else if (!ReplacementCommit(&d.target, &error)) {
    ok = false;
    d.failed = true;
    d.cause = ImageCause(IMAGE_CANNOT_REPLACE, error);
  }
  free(d.line);
  if (d.started || ok) ProgressEnd(&d.progress);
  if (d.failed) return Fail(out, d.cause);
  if (result != RESULT_SUCCESS) return Fail(file, ResultCause(result, OP_LOAD, host->io.lastError, d.depth));
  if (!d.started) return Fail(file, "file holds no rows");
  return 0;
}
