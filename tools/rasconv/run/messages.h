// Every text the converter prints about a file's fate: the failure line
// "rasconv: FILE: cause" formed from an outcome, the cause alone for JSON,
// and the notes of what a repair changed.
#ifndef RASCONV_MESSAGES_H
#define RASCONV_MESSAGES_H

#include <stddef.h>
#include <stdint.h>

#include "tools/rasconv/base/outcome.h"

// The cause of a failed outcome ("cannot open file (no such file or
// directory)", ...) in `text`.
void OutcomeCause(const Outcome &o, char *text, size_t size);
// "rasconv: FILE: cause" on standard error for an outcome that carries a
// message; nothing for one that is done or whose defects were printed.
void ReportOutcome(const Outcome &o);
// "rasconv: interrupted: OUT not written" for an output an interrupt cut
// short, or "rasconv: interrupted" (null); for InterruptReportWith.
void ReportInterrupted(const char *notWritten);
// From now on Notice prints nothing (--quiet).
void NoticesQuiet(bool quiet);
// "rasconv: FILE: text" on standard error, for what went well.
void Notice(const char *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same for what went wrong without failing (damage), --quiet or not.
void Warning(const char *file, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
