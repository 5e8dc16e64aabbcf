#include "tools/rasconv/files/directory.h"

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
  bool parent = DirectoryMake(path, error) || *error == ERROR_ALREADY_EXISTS;
  *cut = L'\\';
  if (!parent) return false;
  if (CreateDirectoryW(path, nullptr)) return true;
  *error = GetLastError();
  return false;
}
