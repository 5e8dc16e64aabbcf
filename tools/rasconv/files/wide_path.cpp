#include "tools/rasconv/files/wide_path.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/base/utf.h"

namespace {

const size_t LONGEST_PART = 255;  // what NTFS and Wine's file systems allow

// Names that already say how Windows must read them (\\?\, \\.\).
bool HasPrefix(const wchar_t *name) {
  return name[0] == L'\\' && name[1] == L'\\' && (name[2] == L'?' || name[2] == L'.') && name[3] == L'\\';
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool PartTooLong(const wchar_t *name) {
  size_t run = 0;
  for (const wchar_t *at = name; *at; at++) {
    run = IsSeparator(*at) ? 0 : run + 1;
    if (run > LONGEST_PART) return true;
  }
  return false;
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

// "C:" or "\\server\share" at the start of `path`; 0 for none.
size_t RootLength(const wchar_t *path) {
  if (path[0] && path[1] == L':') return 2;
  if (!IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  size_t at = 2;
  while (path[at] && !IsSeparator(path[at])) at++;  // the server
  if (path[at]) at++;
  while (path[at] && !IsSeparator(path[at])) at++;  // the share
  return at;
}

// The system's full path of a name that has no parts of its own (".",
// "C:", "\"), with room for `extra` more characters.
wchar_t *SystemFullPath(const wchar_t *base, size_t extra, uint32_t *error) {
  DWORD size = GetFullPathNameW(base, 0, nullptr, nullptr);
  if (!size) {
    *error = GetLastError();
    return nullptr;
  }
  wchar_t *full = static_cast<wchar_t *>(malloc((size + extra) * sizeof(wchar_t)));
  DWORD got = full ? GetFullPathNameW(base, size, full, nullptr) : 0;
  if (!got || got >= size) {
    *error = !full ? ERROR_NOT_ENOUGH_MEMORY : got ? ERROR_INVALID_NAME : GetLastError();
    free(full);
    return nullptr;
  }
  return full;
}

// Where the parts of `name` start from: its own root ("C:\...", a share),
// the current directory of its drive ("C:name"), the current drive's root
// ("\name") or the current directory.
wchar_t *StartOf(const wchar_t *name, size_t root, size_t extra, uint32_t *error) {
  if (root > 2 || (root == 2 && IsSeparator(name[2]))) {
    wchar_t *full = static_cast<wchar_t *>(malloc((root + extra + 1) * sizeof(wchar_t)));
    if (!full) *error = ERROR_NOT_ENOUGH_MEMORY;
    for (size_t i = 0; full && i <= root; i++) full[i] = i == root ? 0 : name[i] == L'/' ? L'\\' : name[i];
    return full;
  }
  wchar_t drive[3] = {name[0], L':', 0};
  wchar_t *full = SystemFullPath(root == 2 ? drive : IsSeparator(name[0]) ? L"\\" : L".", extra, error);
  if (full && root == 0 && IsSeparator(name[0])) full[RootLength(full)] = 0;
  return full;
}

// The full path of `name`, each part as written.  GetFullPathNameW would
// drop the trailing spaces of the last part and a trailing dot of every
// part (`t.ras.` is read as `t.ras`) and make a device of a device name:
// only the parts "." and ".." are read here, as Windows reads them; every
// other part is kept to the character.
wchar_t *FullPath(const wchar_t *name, uint32_t *error) {
  size_t root = RootLength(name);
  wchar_t *full = StartOf(name, root, wcslen(name) + 2, error);
  if (!full) return nullptr;
  size_t floor = RootLength(full), end = wcslen(full);
  while (end > floor && full[end - 1] == L'\\') full[--end] = 0;
  for (const wchar_t *part = name + root; *part;) {
    size_t n = 0;
    while (part[n] && !IsSeparator(part[n])) n++;
    if (n == 2 && part[0] == L'.' && part[1] == L'.') {
      while (end > floor && full[end - 1] != L'\\') end--;
      if (end > floor) end--;
    } else if (n > 0 && !(n == 1 && part[0] == L'.')) {
      full[end++] = L'\\';
      wmemcpy(full + end, part, n);
      end += n;
    }
    full[end] = 0;
    part += n;
    while (IsSeparator(*part)) part++;
  }
  if (end == floor) wcscpy(full + end, L"\\");  // a root: "C:\"
  return full;
}

uint32_t Refusal(const wchar_t *name) {
  if (wcschr(name, 0xFFFD)) return ERROR_NAME_NOT_UTF8;
  if (IsDeviceName(name)) return ERROR_DEVICE_NAME;
  if (PartTooLong(name)) return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}

}  // namespace

bool IsDeviceName(const wchar_t *name) {
  static const wchar_t *const DEVICES[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  const wchar_t *part = LastPart(name);
  size_t n = wcscspn(part, L".:");
  while (n > 0 && part[n - 1] == L' ') n--;
  for (const wchar_t *device : DEVICES)
    if (n == wcslen(device) && !_wcsnicmp(part, device, n)) return true;
  // COM1-COM9, LPT1-LPT9, and with the superscript digits 1, 2 and 3.
  wchar_t digit = n == 4 ? part[3] : 0;
  bool numbered = (digit >= L'1' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  return numbered && (!_wcsnicmp(part, L"COM", 3) || !_wcsnicmp(part, L"LPT", 3));
}

wchar_t *WidePath(const char *utf8, uint32_t *error) {
  wchar_t *wide = WideFromUtf8(utf8, error);
  if (!wide || !wide[0] || HasPrefix(wide)) return wide;
  wchar_t *full = nullptr, *out = nullptr;
  if ((*error = Refusal(wide)) == 0 && (full = FullPath(wide, error))) out = Prefixed(full, error);
  free(full);
  free(wide);
  return out;
}

const wchar_t *LastPart(const wchar_t *name) {
  const wchar_t *part = name;
  for (const wchar_t *at = name; *at; at++)
    if (IsSeparator(*at) || (at == name + 1 && *at == L':')) part = at + 1;
  return part;
}
