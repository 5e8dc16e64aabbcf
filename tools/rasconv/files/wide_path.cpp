#include "tools/rasconv/files/wide_path.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/base/utf.h"

namespace {

// Names that already say how Windows must read them (\\?\, \\.\).
bool HasPrefix(const wchar_t *name) {
  return name[0] == L'\\' && name[1] == L'\\' && (name[2] == L'?' || name[2] == L'.') && name[3] == L'\\';
}

// \\?\C:\dir\name or \\?\UNC\server\share\name for a full path.
wchar_t *Prefixed(const wchar_t *full, uint32_t *error) {
  bool unc = full[0] == L'\\' && full[1] == L'\\';
  const wchar_t *head = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
  const wchar_t *rest = unc ? full + 1 : full;
  size_t n = wcslen(head) + wcslen(rest) + 1;
  wchar_t *out = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
  if (!out) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  wcscpy(out, head);
  wcscat(out, rest);
  return out;
}

// The name itself while its full path stays below MAX_PATH (12 fewer for a
// directory: CreateDirectory's limit), else the \\?\ form of the full path.
wchar_t *LongForm(wchar_t *name, uint32_t *error) {
  DWORD n = GetFullPathNameW(name, 0, nullptr, nullptr);
  if (n < MAX_PATH - 12) return name;
  wchar_t *full = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
  wchar_t *out = nullptr;
  if (!full) *error = ERROR_NOT_ENOUGH_MEMORY;
  else if (!GetFullPathNameW(name, n, full, nullptr)) *error = GetLastError();
  else out = Prefixed(full, error);
  free(full);
  free(name);
  return out;
}

}  // namespace

wchar_t *WidePath(const char *utf8, uint32_t *error) {
  wchar_t *wide = WideFromUtf8(utf8, error);
  return !wide || HasPrefix(wide) ? wide : LongForm(wide, error);
}
