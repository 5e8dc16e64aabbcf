// The JSON output of `info --json` and `check --json`.
#ifndef RASCONV_JSON_H
#define RASCONV_JSON_H

#include <stdio.h>

#include "tools/rasconv/base/outcome.h"

// Writes `text` (UTF-8, as every name and message inside rasconv) as a JSON
// string, quotes included, through text_out.h.
void PrintJsonString(FILE *out, const char *text);
// The line of a file that failed, on standard output: {"file":...,"error":"cause"}.
void PrintJsonFailure(const char *file, const Outcome &o);

#endif
