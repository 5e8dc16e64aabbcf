// check: the defects of one Sun raster file, one line each ("FILE: DEFECT:
// detail"), or one JSON object for the file:
//   {"file":"a.ras","clean":false,"defects":[
//     {"defect":"truncated","detail":"3 of 10 rows missing (120 bytes short)","count":3,"unit":"rows"}]}
// "count" and "unit" appear only for defects that count something; a file
// that cannot be read gets {"file":...,"error":"cause"} and no "defects".
#ifndef RASCONV_CHECK_H
#define RASCONV_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include "tools/rasconv/analyse/analyse.h"
#include "tools/rasconv/base/outcome.h"
#include "tools/rasconv/host/host_io.h"

// The text check prints for a defect after the file's name: "DEFECT: detail",
// in a buffer of DEFECT_LINE bytes (the longest name and detail fit).
static const size_t DEFECT_LINE = sizeof(Defect::detail) + 32;
void DefectLine(const Analysis &a, DefectKind kind, char *text, size_t size);

// For a file too short to be a Sun raster file (not-sun-raster or
// short-header below a whole header), the failure that says what check says
// ("not-sun-raster: file of 5 bytes"), so that info and decode name it
// alike; false for any other file.
bool ShortFileFailure(const Analysis &a, uint32_t size, const char *file, Outcome *failure);

// Reads and analyses a file; false (with *error set) when it cannot be read.
bool AnalyseFile(HostFiles *files, const char *file, Analysis *analysis, uint32_t *error);

#endif
