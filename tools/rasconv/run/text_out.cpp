#include "tools/rasconv/run/text_out.h"

#include <io.h>
#include <stdarg.h>
#include <stdlib.h>
#include <windows.h>

#include "tools/rasconv/run/job_text.h"
#include "tools/rasconv/base/utf.h"

namespace {

HANDLE ConsoleOf(FILE *stream) {
  int fd = _fileno(stream);
  HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

bool WriteConsoleText(HANDLE console, const char *utf8, size_t size) {
  size_t length = 0;
  wchar_t *wide = WideShownFromUtf8(utf8, size, &length);
  if (!wide) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < length;) {
    DWORD chunk = length - at < 8192 ? static_cast<DWORD>(length - at) : 8192;  // old consoles refuse big writes
    DWORD put = 0;
    ok = WriteConsoleW(console, wide + at, chunk, &put, nullptr) && put > 0;
    at += put;
  }
  free(wide);
  return ok;
}

}  // namespace

bool TextWrite(FILE *stream, const char *utf8, size_t size) {
  if (JobTextTake(stream, utf8, size)) return true;  // a job of a run on several threads
  HANDLE console = ConsoleOf(stream);
  if (!console) {
    // Standard error goes out at once, as C has it, wherever it goes: Wine's
    // C runtime buffers it into a file or pipe, where its lines would then
    // come after the standard output written later.
    bool written = fwrite(utf8, 1, size, stream) == size;
    if (stream == stderr) fflush(stderr);
    return written;
  }
  fflush(stream);
  return WriteConsoleText(console, utf8, size);
}

bool TextPrint(FILE *stream, const char *format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return false;
  if (static_cast<size_t>(n) < sizeof small) return TextWrite(stream, small, static_cast<size_t>(n));
  char *big = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
  if (!big) return false;
  va_start(args, format);
  vsnprintf(big, static_cast<size_t>(n) + 1, format, args);
  va_end(args);
  bool ok = TextWrite(stream, big, static_cast<size_t>(n));
  free(big);
  return ok;
}
