/*
 * An outcome is turned into words in two steps: OutcomeCause chooses the text by cause, and for a
 * failure of the plug-in PluginCause chooses it by result code. Both go through WithReason where a
 * system error can explain more. ReportOutcome, Notice and Warning all end in ErrorLine, which
 * puts the file's name in front, while the JSON output takes the text of OutcomeCause alone. Texts
 * are formed in fixed buffers with snprintf, so one that is too long is cut, not refused.
 */
#include "tools/rasconv/run/messages.h"

#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

#include "boundary/host.h"
#include "tools/rasconv/files/wide_path.h"
#include "tools/rasconv/host/host_io.h"
#include "tools/rasconv/run/job_text.h"
#include "tools/rasconv/run/progress.h"
#include "tools/rasconv/run/system_error.h"
#include "tools/rasconv/run/text_out.h"

namespace {

// One flag for all threads, read without a lock, so NoticesQuiet belongs before the threads of a
// run start.
bool quietNotices = false;

// "rasconv: FILE: text" on standard error: kept by a job of a run on
// several threads (job_text.h), else printed on a line of its own.
void ErrorLine(const char *file, const char *text) {
  // The bar's state belongs to the main thread. A bound thread leaves it alone, because
  // PrintInOrder ends the bar's line itself before it drains a text that is not empty.
  if (!JobTextBound()) ProgressBreakLine();
  TextPrint(stderr, "rasconv: %s: %s\n", file, text);
}

void Say(const char *file, const char *format, va_list args) {
  char text[600];
  // Cuts the message at 599 bytes and uses up `args`: the caller may only call va_end on it
  // afterwards.
  vsnprintf(text, sizeof text, format, args);
  ErrorLine(file, text);
}

// A short reason for a system error ("no such file or directory", ...), or
// the system's own text.
void SystemReason(uint32_t error, char *text, size_t size) {
  // Stays null for a code with no case below, which then gets the system's own text. Codes that
  // mean the same to a user share one reason.
  const char *reason = nullptr;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: reason = "no such file or directory"; break;
    case ERROR_ACCESS_DENIED: reason = "permission denied"; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: reason = "file is in use"; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: reason = "disk full"; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: reason = "out of memory"; break;
    // The same words PluginCause uses for a failed read that carries no system error, so a short
    // file reads alike either way.
    case ERROR_HANDLE_EOF: reason = "file is truncated"; break;
    case ERROR_MOD_NOT_FOUND: reason = "it or a library it needs is missing"; break;
    case ERROR_BAD_EXE_FORMAT: reason = "not a 32-bit Windows library"; break;
    case ERROR_WRITE_PROTECT: reason = "medium is write-protected"; break;
    case ERROR_IS_DIRECTORY: reason = "it is a directory"; break;
    case ERROR_NO_UNICODE_TRANSLATION: reason = "the name is not valid Unicode"; break;
    case ERROR_NAME_NOT_UTF8: reason = "the name is not valid UTF-8"; break;
    case ERROR_DEVICE_NAME: reason = "the name is a Windows device name"; break;
    case ERROR_FILE_TOO_LARGE: reason = "more than 1 GB from a pipe or a device"; break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: reason = "file name is too long"; break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: reason = "the pipe was closed by its reader"; break;
    case ERROR_OPERATION_ABORTED: reason = "interrupted"; break;
  }
  if (reason) snprintf(text, size, "%s", reason);
  else SystemErrorText(error, text, size);
}

// "what (reason)", or "what" alone without a system error.
void WithReason(const char *what, uint32_t error, char *text, size_t size) {
  // Zero stands for no system error. With ERROR_ACCESS_DENIED, "cannot open file" becomes "cannot
  // open file (permission denied)"; with 0 it stays as it is.
  if (!error) {
    snprintf(text, size, "%s", what);
    return;
  }
  // The reason is at most 159 bytes. With the longest `what` passed here, the 23 bytes of "cannot
  // create directory", the whole comes to 185 bytes, which fits the 400-byte buffers of the
  // callers of OutcomeCause.
  char reason[160];
  SystemReason(error, reason, sizeof reason);
  snprintf(text, size, "%s (%s)", what, reason);
}

void PluginCause(const Outcome &o, char *text, size_t size) {
  switch (o.result) {
    case RESULT_NO_MEMORY: snprintf(text, size, "out of memory"); return;
    case RESULT_READ_FAILED:
      // Without a system error the read itself did not fail but the data ended too soon, so the
      // text speaks of the file and not of the system.
      if (o.systemError) WithReason("cannot read file", o.systemError, text, size);
      else snprintf(text, size, "file is truncated");
      return;
    case RESULT_BAD_FORMAT:
      // One result code has three meanings, told apart by the operation: a probe did not recognise
      // the file, a save met an image too large for the format, and any other operation met a
      // depth it cannot handle. Only the last uses o.depth.
      if (o.op == OP_PROBE) snprintf(text, size, "not a Sun raster file");
      else if (o.op == OP_SAVE)
        snprintf(text, size, "image too large for a Sun raster file (65536 or more pixels wide or high)");
      else snprintf(text, size, "unsupported depth (%d bits per pixel)", o.depth);
      return;
    case RESULT_BAD_BITS_PER_PIXEL: snprintf(text, size, "unsupported depth (%d bits per pixel)", o.depth); return;
    case RESULT_OPEN_FAILED: WithReason("cannot open file", o.systemError, text, size); return;
    case RESULT_CREATE_FAILED: WithReason("cannot create file", o.systemError, text, size); return;
    case RESULT_WRITE_FAILED: WithReason("cannot write file", o.systemError, text, size); return;
    case RESULT_NULL_RECORD: snprintf(text, size, "internal error (a request record was null)"); return;
    // A code without a case is printed as its number, so that a new result still leaves a usable
    // message.
    default: snprintf(text, size, "failed with result %d", o.result);
  }
}

}  // namespace

void OutcomeCause(const Outcome &o, char *text, size_t size) {
  // Each case returns, so a cause that has none here falls through to "unknown failure" at the
  // end. A new cause needs its line in this switch.
  switch (o.cause) {
    case CAUSE_NONE: snprintf(text, size, "done"); return;
    case CAUSE_DEFECTS_FOUND: snprintf(text, size, "has defects"); return;
    case CAUSE_PLUGIN: PluginCause(o, text, size); return;
    case CAUSE_CANNOT_OPEN: WithReason("cannot open file", o.systemError, text, size); return;
    case CAUSE_CANNOT_CREATE: WithReason("cannot create file", o.systemError, text, size); return;
    case CAUSE_CANNOT_WRITE: WithReason("cannot write file", o.systemError, text, size); return;
    case CAUSE_CANNOT_REPLACE: WithReason("cannot replace file", o.systemError, text, size); return;
    case CAUSE_CANNOT_MAKE_DIRECTORY: WithReason("cannot create directory", o.systemError, text, size); return;
    case CAUSE_CANNOT_LOAD_LIBRARY: WithReason("cannot load library", o.systemError, text, size); return;
    case CAUSE_NO_ENTRY_POINT: snprintf(text, size, "no entry point %s", o.detail); return;
    case CAUSE_NO_MEMORY: snprintf(text, size, "out of memory"); return;
    case CAUSE_NOT_AN_IMAGE: snprintf(text, size, "not a PNG, JPEG, BMP, TGA, GIF, PBM, PGM, PPM or PAM image"); return;
    // Here `detail` is the whole message; in the other cases that use it, it only fills in part of
    // a sentence.
    case CAUSE_UNREADABLE:
    case CAUSE_TOO_LARGE: snprintf(text, size, "%s", o.detail); return;
    case CAUSE_NO_PIXEL_DATA: snprintf(text, size, "no pixel data: %s", o.detail); return;
    case CAUSE_DAMAGE_REFUSED: snprintf(text, size, "damaged; nothing written (--strict)"); return;
    case CAUSE_NO_PIXELS: snprintf(text, size, "image has no pixels (width or height is 0)"); return;
    case CAUSE_NO_ROWS: snprintf(text, size, "file holds no rows"); return;
    case CAUSE_CANNOT_REPAIR: snprintf(text, size, "cannot repair: %s", o.detail); return;
    case CAUSE_STILL_DEFECTIVE: snprintf(text, size, "repaired file still shows %s", o.detail); return;
    case CAUSE_CANNOT_READ_BACK: snprintf(text, size, "cannot read back the repaired file"); return;
    case CAUSE_TARGET_READ_ONLY: snprintf(text, size, "file is read-only; not replaced"); return;
    case CAUSE_TARGET_DIRECTORY: snprintf(text, size, "is a directory; not replaced"); return;
    case CAUSE_NOT_A_DIRECTORY: snprintf(text, size, "not a directory (a file has that name)"); return;
    case CAUSE_SAME_OUTPUT: snprintf(text, size, "output of both %s; nothing written", o.detail); return;
    case CAUSE_OUTPUT_IS_INPUT: snprintf(text, size, "output is also an input of the run; nothing written"); return;
    case CAUSE_NO_MATCH: snprintf(text, size, "no file matches"); return;
    case CAUSE_WILDCARD_IN_DIRECTORY: snprintf(text, size, "wildcards may stand only in the last part of a name"); return;
    case CAUSE_CANNOT_LIST: WithReason("cannot list the files", o.systemError, text, size); return;
  }
  snprintf(text, size, "unknown failure");
}

void ReportOutcome(const Outcome &o) {
  // These two are not failures to report, so a caller may pass any outcome without sorting them
  // first. OutcomeCause has words for both all the same.
  if (o.cause == CAUSE_NONE || o.cause == CAUSE_DEFECTS_FOUND) return;
  char cause[400];
  OutcomeCause(o, cause, sizeof cause);
  ErrorLine(o.file, cause);
}

void ReportInterrupted(const char *notWritten) {
  // Standard output goes first so that, where both streams share a terminal, the earlier text
  // stands above the message. The bar's line is ended next, or the message would be joined to it.
  fflush(stdout);  // what the run printed so far stays
  ProgressBreakLine();
  if (notWritten) TextPrint(stderr, "rasconv: interrupted: %s not written\n", notWritten);
  else TextPrint(stderr, "rasconv: interrupted\n");
  fflush(stderr);  // the process ends without the C runtime's clean-up
}

void NoticesQuiet(bool quiet) { quietNotices = quiet; }

void Notice(const char *file, const char *format, ...) {
  // Returns before va_start, so there is no va_end to make up for.
  if (quietNotices) return;
  va_list args;
  va_start(args, format);
  Say(file, format, args);
  va_end(args);
}

// Takes the same way as Notice but does not look at quietNotices.
void Warning(const char *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Say(file, format, args);
  va_end(args);
}
