// rasconv check: the defects of one Sun raster file, one line each
// ("FILE: DEFECT: detail"), or one JSON object for the file.
#ifndef RASCONV_CHECK_H
#define RASCONV_CHECK_H

#include <stdio.h>

#include "tools/rasconv/analyse.h"
#include "tools/rasconv/plugin_host.h"

// Prints the defects of `file` on stdout; returns 0 when it has none, 1 when
// it has any or cannot be read (with "rasconv: FILE: cause" on stderr).
//
// With `json` the file gets one line holding one object:
//   {"file":"a.ras","clean":false,"defects":[
//     {"defect":"truncated","detail":"3 of 10 rows missing (120 bytes short)","count":3,"unit":"rows"}]}
// "count" and "unit" appear only for defects that count something; a file
// that cannot be read gets {"file":...,"error":"cause"} and no "defects".
int CommandCheck(PluginHost *host, const char *file, bool json);

// Reads and analyses a file; false (with *error set) when it cannot be read.
bool AnalyseFile(const char *file, Analysis *analysis, uint32_t *error);

#endif
