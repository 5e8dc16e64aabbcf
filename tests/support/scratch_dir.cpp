/*
 * Gives a test an empty directory of its own under the temp path, makes it the current directory,
 * and deletes it with its contents at the end. PutFile and FileBytes move whole files, and
 * relative names land in that directory while a ScratchDir lives. The current directory belongs to
 * the whole process, so tests on parallel threads would disturb each other.
 */
#include "support/scratch_dir.h"

#include <windows.h>

namespace {

void RemoveTree(const std::wstring &dir) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Without this the recursion would go round in the same directory and climb into the parent.
      if (name == L"." || name == L"..") continue;
      std::wstring full = dir + L"\\" + name;
      // A read-only file cannot be deleted until the attribute is cleared.
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      // Links to directories are not entered, so only the link goes and the files it leads to
      // stay.
      bool isDir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      if (isDir) RemoveTree(full);
      else if (!DeleteFileW(full.c_str())) RemoveDirectoryW(full.c_str());  // a link to a directory
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

ScratchDir::ScratchDir() {
  wchar_t temp[MAX_PATH], here[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  GetCurrentDirectoryW(MAX_PATH, here);
  previous_ = here;
  // Starts at the tick count and moves on by one until a name is free, so leftovers of earlier
  // runs are not reused.
  for (unsigned n = GetTickCount();; n++) {
    path_ = std::wstring(temp) + L"scratch-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
  }
  SetCurrentDirectoryW(path_.c_str());
}

ScratchDir::~ScratchDir() {
  // Windows does not remove a directory that is a process's current one, so the test must leave it
  // first.
  SetCurrentDirectoryW(previous_.c_str());
  RemoveTree(path_);
}

bool PutFile(const std::wstring &name, const std::string &bytes) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  // A write that stored fewer bytes than asked counts as a failure too.
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(h);
  return ok;
}

std::string FileBytes(const std::wstring &name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}
