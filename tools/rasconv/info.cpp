// info: what the probe reports for a file, as lines or as one JSON object.
#include <stdio.h>
#include <string.h>

#include "tools/rasconv/commands.h"
#include "tools/rasconv/json.h"

namespace {

// Writes one object on one line, so several files give one line each. The file name and
// compression go through PrintJsonString because they may hold quotes, backslashes or accents.
void PrintJson(const char *file, const FileSummary &s, const char *compression) {
  bool rle = s.format == FORMAT_SUN_RASTER_RLE;
  fputs("{\"file\":", stdout);
  PrintJsonString(stdout, file);
  printf(",\"type\":\"%s\",\"format_code\":%d,\"width\":%d,\"height\":%d,\"depth\":%d,"
         "\"image_size\":%u,\"compression\":",
         rle ? "byte-encoded" : "standard", s.format, s.width, s.height, s.bitsPerPixel,
         static_cast<uint32_t>(s.imageSize));
  PrintJsonString(stdout, compression);
  fputs("}\n", stdout);
}

// Any format code other than FORMAT_SUN_RASTER_RLE is shown as standard, as in PrintJson; the code
// itself is printed below it.
void PrintLines(const char *file, const FileSummary &s, const char *compression) {
  bool rle = s.format == FORMAT_SUN_RASTER_RLE;
  printf("%s: Sun raster file, %s\n", file, rle ? "byte-encoded (run-length)" : "standard");
  printf("  format code:  %d\n", s.format);
  printf("  width:        %d pixels\n", s.width);
  printf("  height:       %d pixels\n", s.height);
  printf("  depth:        %d bit%s per pixel\n", s.bitsPerPixel, s.bitsPerPixel == 1 ? "" : "s");
  printf("  image size:   %u bytes\n", static_cast<uint32_t>(s.imageSize));
  printf("  compression:  %s\n", compression);
}

}  // namespace

// The output name is unused, as info writes only to standard output. A failed probe is returned
// unchanged, so the caller can still report it and derive the exit status.
Outcome CommandInfo(PluginHost *host, const char *in, const char *, const CommandOptions *o) {
  FileSummary s;
  Outcome probed = PluginProbe(host, in, &s);
  if (!OutcomeDone(probed)) {
    if (o->json) PrintJsonFailure(in, probed);
    return probed;
  }
  // The name field is copied at its full width and ended here, so it prints correctly even when it
  // fills the field without a terminator.
  char compression[sizeof s.compressionName + 1];
  memcpy(compression, s.compressionName, sizeof s.compressionName);
  compression[sizeof s.compressionName] = 0;
  if (o->json) PrintJson(in, s, compression);
  else PrintLines(in, s, compression);
  fflush(stdout);
  return Done();
}
