// One-line messages: every failure names the file and the cause.
#ifndef RASCONV_MESSAGES_H
#define RASCONV_MESSAGES_H

#include <stdint.h>

#include "tools/rasconv/image.h"

enum Operation { OP_PROBE, OP_LOAD, OP_SAVE };

// The cause behind a result code of sunras.dll; systemError is what the I/O
// functions recorded (0 when none failed), depth the file's or requested depth.
const char *ResultCause(int32_t result, Operation op, uint32_t systemError, int32_t depth);
const char *ImageCause(ImageStatus status, uint32_t systemError);

// "rasconv: FILE: CAUSE" on stderr; returns the exit code for a failure (1).
int Fail(const char *file, const char *cause);

#endif
