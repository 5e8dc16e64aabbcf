// Prints the codec path the run-time check picks on this processor (with
// SUNRAS_NO_SSE2 read as the library reads it) and exits 0 when it is the
// one named on the command line.  Run natively and under processor models
// of an emulator, with and without SSE2.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sunraster/codec_path.h"

int main(int argc, char **argv) {
  CodecPath path = SelectCodecPath(getenv("SUNRAS_NO_SSE2"), true);
  const char *name = path == CODEC_PATH_SSE2 ? "sse2" : "portable";
  printf("processor reports SSE2: %s; path: %s\n", ProcessorHasSse2() ? "yes" : "no", name);
  return argc == 2 && strcmp(argv[1], name) == 0 ? 0 : 1;
}
