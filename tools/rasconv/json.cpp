/*
 * Writes strings and failure lines as JSON. Text in the ANSI code page is converted to UTF-8 by
 * way of UTF-16, then escaped byte by byte.
 */
#include "tools/rasconv/json.h"

#include <stdlib.h>
#include <windows.h>

#include "tools/rasconv/messages.h"

namespace {

// The text in UTF-8, or null when it is plain ASCII (nothing to convert) or
// the conversion fails; the caller frees it.
char *ToUtf8(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p && *p < 0x80) p++;
  if (!*p) return nullptr;
  // The length -1 makes the count include the terminator, so both converted strings end in a null
  // without extra code.
  int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (wide <= 0) return nullptr;
  wchar_t *w = static_cast<wchar_t *>(malloc(sizeof(wchar_t) * static_cast<size_t>(wide)));
  if (!w) return nullptr;
  char *utf8 = nullptr;
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, w, wide) == wide) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w, wide, nullptr, 0, nullptr, nullptr);
    if (bytes > 0 && (utf8 = static_cast<char *>(malloc(static_cast<size_t>(bytes)))) &&
        WideCharToMultiByte(CP_UTF8, 0, w, wide, utf8, bytes, nullptr, nullptr) != bytes) {
      free(utf8);
      utf8 = nullptr;
    }
  }
  free(w);
  return utf8;
}

}  // namespace

void PrintJsonString(FILE *out, const char *text) {
  // Null has two meanings here: plain ASCII, which is written as it is, or a failed conversion,
  // where each byte from 0x80 up becomes a replacement character.
  char *utf8 = ToUtf8(text);
  fputc('"', out);
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8 ? utf8 : text); *p; p++) {
    if (*p == '"' || *p == '\\') fprintf(out, "\\%c", *p);
    else if (*p < 0x20) fprintf(out, "\\u%04x", *p);
    else if (*p < 0x80 || utf8) fputc(*p, out);
    else fputs("\\ufffd", out);  // a byte the code page could not convert
  }
  fputc('"', out);
  free(utf8);
}

// The cause is escaped like the file name, since it may quote that name with its backslashes.
void PrintJsonFailure(const char *file, const Outcome &o) {
  char cause[400];
  OutcomeCause(o, cause, sizeof cause);
  fputs("{\"file\":", stdout);
  PrintJsonString(stdout, file);
  fputs(",\"error\":", stdout);
  PrintJsonString(stdout, cause);
  fputs("}\n", stdout);
  fflush(stdout);
}
