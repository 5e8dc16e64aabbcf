/*
 * Each direction converts in two calls, one to measure and one to fill a malloc buffer of the
 * measured size. The strict and shown forms share these helpers and differ in the flags they pass,
 * which decide whether invalid input fails the measuring call or is replaced.
 */
#include "tools/rasconv/base/utf.h"

#include <limits.h>
#include <stdlib.h>
#include <windows.h>

namespace {

// MultiByteToWideChar over `size` bytes (-1: up to and with the terminator).
wchar_t *ToWide(const char *utf8, int size, DWORD flags, int *length, uint32_t *error) {
  // MultiByteToWideChar rejects a size of 0, so empty input skips it and yields just a terminator.
  int n = size == 0 ? 0 : MultiByteToWideChar(CP_UTF8, flags, utf8, size, nullptr, 0);
  if (size != 0 && n == 0) {
    *error = GetLastError();
    return nullptr;
  }
  wchar_t *wide = static_cast<wchar_t *>(malloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
  if (!wide) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  if (n) MultiByteToWideChar(CP_UTF8, flags, utf8, size, wide, n);
  // With an explicit size the API adds no terminator, hence the extra unit. With -1, n already
  // counts one: "ab" gives n = 3 and a length of 2.
  wide[n] = 0;
  *length = size < 0 ? n - 1 : n;
  return wide;
}

char *ToUtf8(const wchar_t *wide, DWORD flags, uint32_t *error) {
  int n = WideCharToMultiByte(CP_UTF8, flags, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n == 0) {
    *error = GetLastError();
    return nullptr;
  }
  char *utf8 = static_cast<char *>(malloc(static_cast<size_t>(n)));
  if (!utf8) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  WideCharToMultiByte(CP_UTF8, flags, wide, -1, utf8, n, nullptr, nullptr);
  return utf8;
}

}  // namespace

wchar_t *WideFromUtf8(const char *utf8, uint32_t *error) {
  int length = 0;
  return ToWide(utf8, -1, MB_ERR_INVALID_CHARS, &length, error);
}

char *Utf8FromWide(const wchar_t *wide, uint32_t *error) { return ToUtf8(wide, WC_ERR_INVALID_CHARS, error); }

char *Utf8ShownFromWide(const wchar_t *wide) {
  uint32_t error = 0;
  return ToUtf8(wide, 0, &error);
}

wchar_t *WideShownFromUtf8(const char *utf8, size_t size, size_t *length) {
  uint32_t error = 0;
  int n = 0;
  // A size above INT_MAX gives null, as the cast could make it negative, and -1 means terminated
  // input.
  wchar_t *wide = size <= INT_MAX ? ToWide(utf8, static_cast<int>(size), 0, &n, &error) : nullptr;
  *length = wide ? static_cast<size_t>(n) : 0;
  return wide;
}
