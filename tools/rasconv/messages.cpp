/*
 * Turns result codes and image statuses into one-line causes and prints them. ResultCause and
 * ImageCause return either a fixed string or one formatted into a single static buffer, so the
 * next call of either may overwrite an earlier result, which must be printed or copied first. Fail
 * takes such a cause, puts it after the file name on stderr and hands back the exit code.
 */
#include "tools/rasconv/messages.h"

#include <stdio.h>

#include "boundary/host.h"
#include "tools/rasconv/hostfile.h"
#include "tools/rasconv/progress.h"

namespace {
char text[160];  // the converter is single-threaded

const char *WithReason(const char *what, uint32_t systemError) {
  // Zero means no system error was recorded, so the fixed text goes back alone and the buffer is
  // left untouched.
  if (!systemError) return what;
  snprintf(text, sizeof text, "%s (%s)", what, SystemReason(systemError));
  return text;
}
}  // namespace

const char *ResultCause(int32_t result, Operation op, uint32_t systemError, int32_t depth) {
  switch (result) {
    case RESULT_NO_MEMORY: return "out of memory";
    case RESULT_READ_FAILED:
      // A read that failed with no system error recorded is reported as data running out early.
      return systemError ? WithReason("cannot read file", systemError) : "file is truncated";
    case RESULT_BAD_FORMAT:
      // This code depends on the operation: only a load gets as far as the depth, so 16 gives
      // "unsupported depth (16 bits per pixel)".
      if (op == OP_PROBE) return "not a Sun raster file";
      if (op == OP_SAVE) return "image too large for a Sun raster file (65536 or more pixels wide or high)";
      snprintf(text, sizeof text, "unsupported depth (%d bits per pixel)", depth);
      return text;
    case RESULT_BAD_BITS_PER_PIXEL:
      snprintf(text, sizeof text, "unsupported depth (%d bits per pixel)", depth);
      return text;
    case RESULT_OPEN_FAILED: return WithReason("cannot open file", systemError);
    case RESULT_CREATE_FAILED: return WithReason("cannot create file", systemError);
    case RESULT_WRITE_FAILED: return WithReason("cannot write file", systemError);
    case RESULT_NULL_RECORD: return "internal error (a request record was null)";
    default:
      snprintf(text, sizeof text, "failed with result %d", result);
      return text;
  }
}

const char *ImageCause(ImageStatus status, uint32_t systemError) {
  switch (status) {
    case IMAGE_OK: return "ok";
    case IMAGE_CANNOT_OPEN: return WithReason("cannot open file", systemError);
    case IMAGE_NOT_RECOGNISED: return "not a PNG, JPEG, BMP, TGA, GIF, PBM, PGM, PPM or PAM image";
    case IMAGE_CORRUPT: return "image is corrupt or truncated";
    case IMAGE_NO_MEMORY: return "out of memory";
    case IMAGE_CANNOT_CREATE: return WithReason("cannot create file", systemError);
    case IMAGE_CANNOT_WRITE: return WithReason("cannot write file", systemError);
    case IMAGE_CANNOT_REPLACE: return WithReason("cannot replace file", systemError);
  }
  return "unknown failure";
}

int Fail(const char *file, const char *cause) {
  ProgressBreakLine();
  fprintf(stderr, "rasconv: %s: %s\n", file, cause);
  return 1;
}
