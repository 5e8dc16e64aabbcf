// info: what the probe reports for a file, as lines or as one JSON object;
// the object also places a 32-bit file's pad byte, from the start of its
// pixel data.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/analyse/analyse.h"
#include "tools/rasconv/commands/check.h"
#include "tools/rasconv/commands/commands.h"
#include "tools/rasconv/host/whole_file.h"
#include "tools/rasconv/run/json.h"
#include "tools/rasconv/run/text_out.h"

namespace {

// info probes: of a 32-bit file it reads no more than its first 4 MiB
// (every pixel of a standard file of up to 1024 x 1023) and places the pad
// byte by the pixels in them.
const uint32_t PAD_SAMPLE_BYTES = 4u << 20;

// Whether the pad byte of a 32-bit file comes last, by the data's rule on
// its first PAD_SAMPLE_BYTES; false (with the cause) when it cannot be read.
bool PadLastInSample(HostFiles *files, const char *in, bool *padLast, Outcome *failed) {
  uint8_t *data = nullptr;
  uint32_t size = 0, error = 0;
  if (!ReadFileStart(files, in, PAD_SAMPLE_BYTES, &data, &size, &error)) {
    *failed = Failed(CAUSE_CANNOT_OPEN, in, error);
    return false;
  }
  Analysis a;
  AnalyseRaster(data, size, &a);
  free(data);
  *padLast = a.padLast;
  return true;
}

void PrintJson(const char *file, const FileSummary &s, const char *compression, const char *pad) {
  bool rle = s.format == FORMAT_SUN_RASTER_RLE;
  TextPrint(stdout, "{\"file\":");
  PrintJsonString(stdout, file);
  TextPrint(stdout, ",\"type\":\"%s\",\"format_code\":%d,\"width\":%d,\"height\":%d,\"depth\":%d,"
         "\"image_size\":%u,\"compression\":",
         rle ? "byte-encoded" : "standard", s.format, s.width, s.height, s.bitsPerPixel,
         static_cast<uint32_t>(s.imageSize));
  PrintJsonString(stdout, compression);
  if (pad) TextPrint(stdout, ",\"pad\":\"%s\"", pad);
  TextPrint(stdout, "}\n");
}

void PrintLines(const char *file, const FileSummary &s, const char *compression) {
  bool rle = s.format == FORMAT_SUN_RASTER_RLE;
  TextPrint(stdout, "%s: Sun raster file, %s\n", file, rle ? "byte-encoded (run-length)" : "standard");
  TextPrint(stdout, "  format code:  %d\n", s.format);
  TextPrint(stdout, "  width:        %d pixels\n", s.width);
  TextPrint(stdout, "  height:       %d pixels\n", s.height);
  TextPrint(stdout, "  depth:        %d bit%s per pixel\n", s.bitsPerPixel, s.bitsPerPixel == 1 ? "" : "s");
  TextPrint(stdout, "  image size:   %u bytes\n", static_cast<uint32_t>(s.imageSize));
  TextPrint(stdout, "  compression:  %s\n", compression);
}

// A probe cut short by a file that is not even a header: said as check says
// it ("not-sun-raster: file of 5 bytes") in place of "file is truncated".
void ShortFileSaid(PluginHost *host, const char *in, Outcome *probed) {
  uint8_t *data = nullptr;
  uint32_t size = 0, error = 0;
  if (!ReadWholeFile(&host->files, in, &data, &size, &error)) return;
  Analysis a;
  AnalyseRaster(data, size, &a);
  free(data);
  ShortFileFailure(a, size, in, probed);
}

}  // namespace

Outcome CommandInfo(PluginHost *host, const char *in, const char *, const CommandOptions *o) {
  FileSummary s;
  Outcome probed = PluginProbe(host, in, &s);
  if (probed.cause == CAUSE_PLUGIN && probed.result == RESULT_READ_FAILED && !probed.systemError)
    ShortFileSaid(host, in, &probed);
  if (!OutcomeDone(probed)) {
    if (o->json) PrintJsonFailure(in, probed);
    return probed;
  }
  char compression[sizeof s.compressionName + 1];
  memcpy(compression, s.compressionName, sizeof s.compressionName);
  compression[sizeof s.compressionName] = 0;
  bool padLast = false;
  const bool padded = o->json && s.bitsPerPixel == 32;
  if (padded && !PadLastInSample(&host->files, in, &padLast, &probed)) {
    PrintJsonFailure(in, probed);
    return probed;
  }
  if (o->json) PrintJson(in, s, compression, padded ? (padLast ? "last" : "first") : nullptr);
  else PrintLines(in, s, compression);
  fflush(stdout);
  return Done();
}
