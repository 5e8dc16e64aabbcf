// What decode makes of the defects check names in a Sun raster file.
//
// Damage: defects after which the pixels written are not all the file's
// own: data missing (truncated, cut-off-escape), runs that disagree with
// the image's size (run-overflow), colours the file does not give
// (index-beyond-map, unknown-map-type), a layout guessed (unknown-type) and
// header fields that other readers read otherwise (high-bits-set).
// Decode names each on standard error in check's words and still writes
// what the plug-in recovers (exit status 3), or with --strict writes
// nothing.  The other defects (trailing-data, length-mismatch,
// unpadded-rows, odd-map-length, long-map, map-on-truecolor) leave every
// pixel as the file means it: decode passes them over; check names them.
// (no-pixels is refused as it always was: "image has no pixels".)
//
// Refused before the load: an image over the pixel limit or far larger
// than its file holds (ReadCheckSize's rules on the pixel data after the
// header and map), and a file without one whole row of pixel data.
#ifndef RASCONV_DAMAGE_H
#define RASCONV_DAMAGE_H

#include <stdint.h>

#include "tools/rasconv/analyse/analyse.h"
#include "tools/rasconv/base/outcome.h"

bool DefectIsDamage(DefectKind kind);
bool AnalysisDamaged(const Analysis &a);

// The refusal of a file too large or without pixel data, else done.
// `size` is the file's length in bytes.
Outcome DamageRefusal(const Analysis &a, uint32_t size, uint64_t maxPixels, const char *file);

// Names each defect that is damage on standard error, "rasconv: FILE:
// DEFECT: detail".
void NameDamage(const Analysis &a, const char *file);

#endif
