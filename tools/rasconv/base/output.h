// The formats decode writes and encode's target, chosen by --to or by the
// output file name's extension.
#ifndef RASCONV_OUTPUT_H
#define RASCONV_OUTPUT_H

enum OutputKind { OUTPUT_NONE, OUTPUT_PNG, OUTPUT_PPM, OUTPUT_PGM, OUTPUT_PBM, OUTPUT_PAM, OUTPUT_RAS };

// By name: "png", "ppm", "pgm", "pbm", "pam" or "ras".
OutputKind OutputKindNamed(const char *name);
// By the extension of a path (".png" ...); OUTPUT_NONE when there is none.
OutputKind OutputKindOf(const char *path);
const char *OutputExtension(OutputKind kind);

#endif
