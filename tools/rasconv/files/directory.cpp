/*
 * Makes a directory by trying it first and climbing to its parent only when that is missing, and
 * tells an empty folder from a used one by listing it up to the first real entry.
 */
#include "tools/rasconv/files/directory.h"

#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

bool DirectoryMake(wchar_t *path, uint32_t *error) {
  if (CreateDirectoryW(path, nullptr)) return true;
  *error = GetLastError();
  if (*error != ERROR_PATH_NOT_FOUND && *error != ERROR_FILE_NOT_FOUND) return false;
  // The parent is missing: made first, down from the first that exists.
  // A root ("C:\", "\\?\C:\", a share) is never cut.
  wchar_t *cut = wcsrchr(path, L'\\');
  if (!cut || cut == path || cut[-1] == L'\\' || cut[-1] == L':' || cut[-1] == L'?') return false;
  *cut = 0;
  // For C:\a\b with a missing, this call makes C:\a and the create below makes b. A parent that
  // another process made meanwhile counts as made. The backslash goes back on either result, so
  // the caller's path is whole again.
  bool parent = DirectoryMake(path, error) || *error == ERROR_ALREADY_EXISTS;
  *cut = L'\\';
  if (!parent) return false;
  if (CreateDirectoryW(path, nullptr)) return true;
  *error = GetLastError();
  return false;
}

bool DirectoryHoldsNothing(const wchar_t *path) {
  size_t n = wcslen(path);
  // Room for a separator, the star and the final null.
  wchar_t *pattern = static_cast<wchar_t *>(malloc((n + 3) * sizeof(wchar_t)));
  if (!pattern) return false;
  wmemcpy(pattern, path, n);
  size_t at = n;
  if (at > 0 && pattern[at - 1] != L'\\' && pattern[at - 1] != L'/') pattern[at++] = L'\\';
  pattern[at++] = L'*';
  pattern[at] = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  free(pattern);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return e == ERROR_PATH_NOT_FOUND || e == ERROR_FILE_NOT_FOUND;
  }
  bool nothing = true;
  do {
    const wchar_t *name = found.cFileName;
    nothing = !wcscmp(name, L".") || !wcscmp(name, L"..");
  } while (nothing && FindNextFileW(find, &found));
  FindClose(find);
  return nothing;
}
