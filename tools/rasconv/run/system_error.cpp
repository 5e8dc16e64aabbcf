/*
 * Fetches the message for an error code from Windows as UTF-16, trims it, converts it to UTF-8 and
 * copies what fits into the caller's buffer, with a numbered text when lookup or conversion yields
 * nothing.
 */
#include "tools/rasconv/run/system_error.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/base/utf.h"

namespace {

// Drops the trailing white space and full stop FormatMessage leaves.
void Trim(wchar_t *text) {
  size_t n = wcslen(text);
  while (n > 0 && (text[n - 1] == L'.' || iswspace(text[n - 1]))) text[--n] = 0;
  if (n >= 2 && iswupper(text[0]) && iswlower(text[1])) text[0] = towlower(text[0]);
}

}  // namespace

void SystemErrorText(uint32_t error, char *text, size_t size) {
  // With no room even for the terminator, size - 1 below would wrap around.
  if (size == 0) return;
  wchar_t wide[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_MAX_WIDTH_MASK,
                           nullptr, error, 0, wide, sizeof wide / sizeof wide[0], nullptr);
  char *utf8 = nullptr;
  if (n) {
    Trim(wide);
    utf8 = wide[0] ? Utf8ShownFromWide(wide) : nullptr;
  }
  if (utf8) {
    // For "abé" (four bytes) and size 4, keep starts at 3, on the second byte of é, and steps back
    // to 2, leaving "ab".
    size_t keep = strlen(utf8) < size ? strlen(utf8) : size - 1;
    while (keep > 0 && (utf8[keep] & 0xC0) == 0x80) keep--;  // never half a character
    memcpy(text, utf8, keep);
    text[keep] = 0;
  } else snprintf(text, size, "system error %lu", static_cast<unsigned long>(error));
  free(utf8);
}
