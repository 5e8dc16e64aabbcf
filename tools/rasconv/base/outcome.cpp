/*
 * The builders all go through Failed, which zeroes the Outcome first, so fields not set afterwards
 * read as 0, damaged as false and detail as an empty string.
 */
#include "tools/rasconv/base/outcome.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

Outcome Done() { return Failed(CAUSE_NONE, nullptr); }

Outcome Failed(Cause cause, const char *file, uint32_t systemError) {
  Outcome o;
  memset(&o, 0, sizeof o);
  o.cause = cause;
  o.file = file;
  o.systemError = systemError;
  return o;
}

Outcome PluginFailed(const char *file, int32_t result, Operation op, uint32_t systemError, int32_t depth) {
  Outcome o = Failed(CAUSE_PLUGIN, file, systemError);
  o.result = result;
  o.op = op;
  o.depth = depth;
  return o;
}

Outcome FailedWith(Cause cause, const char *file, const char *format, ...) {
  Outcome o = Failed(cause, file);
  va_list args;
  va_start(args, format);
  // Longer text is cut to 199 characters plus the terminating zero.
  vsnprintf(o.detail, sizeof o.detail, format, args);
  va_end(args);
  return o;
}
