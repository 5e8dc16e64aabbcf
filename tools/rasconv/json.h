// The JSON output of `info --json` and `check --json`.
#ifndef RASCONV_JSON_H
#define RASCONV_JSON_H

#include <stdio.h>

#include "tools/rasconv/outcome.h"

// Writes `text` (a file name or message in the process's ANSI code page, as
// the command line and the system give them) as a JSON string in UTF-8,
// quotes included, so that names with accents stay valid JSON.
void PrintJsonString(FILE *out, const char *text);
// The line of a file that failed, on standard output: {"file":...,"error":"cause"}.
void PrintJsonFailure(const char *file, const Outcome &o);

#endif
