// info: what the probe reports for a file, as lines or as one JSON object.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/commands/check.h"
#include "tools/rasconv/commands/commands.h"
#include "tools/rasconv/host/whole_file.h"
#include "tools/rasconv/run/json.h"
#include "tools/rasconv/run/text_out.h"

namespace {

void PrintJson(const char *file, const FileSummary &s, const char *compression) {
  bool rle = s.format == FORMAT_SUN_RASTER_RLE;
  TextPrint(stdout, "{\"file\":");
  PrintJsonString(stdout, file);
  TextPrint(stdout, ",\"type\":\"%s\",\"format_code\":%d,\"width\":%d,\"height\":%d,\"depth\":%d,"
         "\"image_size\":%u,\"compression\":",
         rle ? "byte-encoded" : "standard", s.format, s.width, s.height, s.bitsPerPixel,
         static_cast<uint32_t>(s.imageSize));
  PrintJsonString(stdout, compression);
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
  if (o->json) PrintJson(in, s, compression);
  else PrintLines(in, s, compression);
  fflush(stdout);
  return Done();
}
