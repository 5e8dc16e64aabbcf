#include "tools/rasconv/files/path_facts.h"

#include <stdlib.h>
#include <windows.h>

namespace {

PathFacts Facts(PathKind kind, uint32_t attributes, uint32_t error) {
  PathFacts f = {kind, attributes, nullptr, error};
  return f;
}

// The full path behind an open handle, links resolved; null when unknown.
wchar_t *FinalPath(HANDLE h) {
  DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
  wchar_t *path = n ? static_cast<wchar_t *>(malloc((n + 1) * sizeof(wchar_t))) : nullptr;
  DWORD got = path ? GetFinalPathNameByHandleW(h, path, n + 1, FILE_NAME_NORMALIZED) : 0;
  if (got == 0 || got > n) {
    free(path);
    path = nullptr;
  }
  return path;
}

// Whether `path` opens the file `info` describes.
bool SameFile(const wchar_t *path, const BY_HANDLE_FILE_INFORMATION &info) {
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION other;
  bool same = GetFileInformationByHandle(h, &other) && other.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
              other.nFileIndexHigh == info.nFileIndexHigh && other.nFileIndexLow == info.nFileIndexLow;
  CloseHandle(h);
  return same;
}

}  // namespace

PathFacts PathFactsOf(const wchar_t *path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return Facts(PATH_MISSING, 0, 0);
    // Wine gives no attributes for a FIFO or a Unix device; and opening a
    // FIFO, even without access, spoils it for the open that reads it.
    // Nor for a device named as one (\\.\NUL).
    if (e == ERROR_INVALID_PARAMETER || e == ERROR_BAD_DEV_TYPE) return Facts(PATH_DEVICE, 0, 0);
    return Facts(PATH_UNKNOWN, 0, e);
  }
  // No access asked: a device is neither read nor written.
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  PathKind kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? PATH_DIRECTORY : PATH_FILE;
  if (h == INVALID_HANDLE_VALUE) return Facts(kind, attributes, 0);  // the open that uses it will say why
  PathFacts f = Facts(PATH_DEVICE, 0, 0);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
    // A link's own attributes are the link's; these are its file's.
    f = Facts(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? PATH_DIRECTORY : PATH_FILE, info.dwFileAttributes, 0);
    f.finalPath = FinalPath(h);
    // Wine's final path loses a last part's trailing spaces and dots (that
    // of `t.ras ` is `t.ras`, another file): one other than the path asked
    // for is kept only when it leads to the same file.
    if (f.finalPath && _wcsicmp(f.finalPath, path) && !SameFile(f.finalPath, info)) {
      free(f.finalPath);
      f.finalPath = nullptr;
    }
  }
  CloseHandle(h);
  return f;
}

void PathFactsFree(PathFacts *facts) {
  free(facts->finalPath);
  facts->finalPath = nullptr;
}
