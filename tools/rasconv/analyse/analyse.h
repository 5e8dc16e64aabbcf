// The folder analyse/: the Sun raster analyser behind check and repair, and
// the rule for the place of a 32-bit pixel's pad byte (pad_place.h).  Uses
// base/ and the codec's format headers.
//
// The defect analyser behind `rasconv check` and `rasconv repair`: reads a
// whole Sun raster file from memory and names everything in it that a
// careful reader has to work around.  The loader's rules are the yardstick,
// taken from the codec itself (sunraster/format.h, sunraster/run_token.h): rows
// are cut the way it cuts them (the unpadded-row rule for standard files,
// always padded for byte-encoded ones), and a run-length stream is walked
// with the decoder's token rules.  Portable: no system headers beyond the C
// library.
#ifndef RASCONV_ANALYSE_H
#define RASCONV_ANALYSE_H

#include <stdint.h>

#include "tools/rasconv/analyse/pad_place.h"

// In the order they are reported.
enum DefectKind {
  DEFECT_NOT_SUN_RASTER,
  DEFECT_SHORT_HEADER,
  DEFECT_HIGH_BITS_SET,
  DEFECT_UNSUPPORTED_DEPTH,
  DEFECT_NO_PIXELS,
  DEFECT_UNKNOWN_TYPE,
  DEFECT_UNKNOWN_MAP_TYPE,
  DEFECT_ODD_MAP_LENGTH,
  DEFECT_LONG_MAP,
  DEFECT_MAP_ON_TRUECOLOR,
  DEFECT_INDEX_BEYOND_MAP,
  DEFECT_TRUNCATED,
  DEFECT_TRAILING_DATA,
  DEFECT_LENGTH_MISMATCH,
  DEFECT_UNPADDED_ROWS,
  DEFECT_CUT_OFF_ESCAPE,
  DEFECT_RUN_OVERFLOW,
  DEFECT_PAD_LAST,  // not damage: the pixels as meant, read another way
  DEFECT_KINDS
};

struct Defect {
  bool found;
  // What the defect counts (pixels, rows or bytes, see DefectCountUnit);
  // 0 when it counts nothing.
  uint64_t count;
  char detail[400];  // room for every field of high-bits-set
};

struct Analysis {
  // The header as the loader reads it: 16-bit low halves, ras_length whole.
  uint32_t width, height, depth, type, mapType, mapLength, length;
  bool mapCutOff;  // the file ends inside its colour map: the loader refuses it
  // 32 bits: whether each pixel's pad byte comes last, by the data's rule
  // (pad_place.h), and as the file is read: the data's or --pad's.
  bool padLastByData, padLast;
  uint32_t defectCount;
  Defect defects[DEFECT_KINDS];  // indexed by DefectKind
};

// The stable name printed for a defect ("truncated", ...).
const char *DefectName(DefectKind kind);
// What a defect's count counts ("pixels", "rows", "bytes"), or null.
const char *DefectCountUnit(DefectKind kind);

// Analyses `size` bytes of a file; never reads outside them.  The pad
// byte's place is the data's.
void AnalyseRaster(const uint8_t *file, uint32_t size, Analysis *out);
// The place of the pad byte taken as `choice` says (pad-last found when it
// is last); nothing for a file that is not of 32 bits with pixels.
void AnalysisTakePad(Analysis *a, PadChoice choice);

#endif
