#include "tools/rasconv/files/exact_name.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/files/wide_path.h"

namespace {

// Wine's kernel32 gives the Unix path of a Windows one (from its process
// heap); Windows has no such function.
typedef char *(__cdecl *UnixPathFn)(const wchar_t *dos);

UnixPathFn UnixPathFunction() {
  return reinterpret_cast<UnixPathFn>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// Looked up once, as the program starts (before any thread).
const UnixPathFn unixPath = UnixPathFunction();

bool Printable(wchar_t c) { return c >= 0x20 && c < 0x7f; }

// A character that a Windows name may hold and Wine spells alike in Unix
// (it writes the others, and Unix names holding them, with characters of
// its own beyond ASCII).
bool Plain(wchar_t c) { return Printable(c) && !wcschr(L"<>:\"/\\|?*", c); }

}  // namespace

wchar_t *ExactName(const wchar_t *path) {
  size_t folder = static_cast<size_t>(LastPart(path) - path);
  if (!unixPath || folder == 0 || !path[folder]) return nullptr;
  for (const wchar_t *p = path + folder; *p; p++)
    if (!Plain(*p)) return nullptr;
  wchar_t *dos = static_cast<wchar_t *>(malloc((folder + 1) * sizeof(wchar_t)));
  if (!dos) return nullptr;
  wmemcpy(dos, path, folder);
  dos[folder] = 0;
  char *found = unixPath(dos);
  free(dos);
  if (!found) return nullptr;
  const wchar_t head[] = L"\\\\?\\unix";
  size_t headLength = wcslen(head), unixLength = strlen(found), name = wcslen(path + folder);
  wchar_t *exact = static_cast<wchar_t *>(malloc((headLength + unixLength + 1 + name + 1) * sizeof(wchar_t)));
  size_t at = 0;
  bool ok = exact != nullptr && found[0] == '/';
  if (ok) {
    wmemcpy(exact, head, headLength);
    at = headLength;
  }
  for (size_t i = 0; ok && i < unixLength; i++) {
    wchar_t c = static_cast<wchar_t>(static_cast<unsigned char>(found[i]));
    ok = Printable(c);
    exact[at++] = c == L'/' ? L'\\' : c;
  }
  HeapFree(GetProcessHeap(), 0, found);
  if (!ok) {
    free(exact);
    return nullptr;
  }
  if (exact[at - 1] != L'\\') exact[at++] = L'\\';
  wmemcpy(exact + at, path + folder, name + 1);
  return exact;
}
