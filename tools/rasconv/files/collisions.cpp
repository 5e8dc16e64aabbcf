#include "tools/rasconv/files/collisions.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/files/path_facts.h"
#include "tools/rasconv/files/wide_path.h"

namespace {

struct Key {
  wchar_t *file;  // upper-case full path; null for "-"
  int index;
  bool output;
};

// Drops \\?\ (and \\?\UNC\ to \\), the form of final paths.
const wchar_t *Plain(const wchar_t *path, wchar_t *unc) {
  if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
    *unc = L'\\';
    return path + 6;
  }
  return wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path;
}

wchar_t *UpperCopy(const wchar_t *path) {
  wchar_t unc = 0;
  const wchar_t *plain = Plain(path, &unc);
  size_t n = wcslen(plain) + 1;
  wchar_t *key = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
  if (!key) return nullptr;
  if (!LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, plain, static_cast<int>(n), key, static_cast<int>(n)))
    wcscpy(key, plain);
  if (unc) key[0] = unc;
  return key;
}

// The file a name reaches: the final path of one that exists, else its
// full path.
wchar_t *FileKey(const char *name, uint32_t *error) {
  wchar_t *wide = WidePath(name, error);
  if (!wide) return nullptr;
  PathFacts f = PathFactsOf(wide);
  wchar_t *key = nullptr;
  if (f.finalPath) {
    key = UpperCopy(f.finalPath);
  } else {
    DWORD n = GetFullPathNameW(wide, 0, nullptr, nullptr);
    wchar_t *full = n ? static_cast<wchar_t *>(malloc(n * sizeof(wchar_t))) : nullptr;
    if (full && GetFullPathNameW(wide, n, full, nullptr)) key = UpperCopy(full);
    free(full);
  }
  if (!key) *error = *error ? *error : ERROR_NOT_ENOUGH_MEMORY;
  PathFactsFree(&f);
  free(wide);
  return key;
}

int CompareKeys(const void *a, const void *b) {
  const Key *x = static_cast<const Key *>(a), *y = static_cast<const Key *>(b);
  int byFile = wcscmp(x->file, y->file);
  if (byFile) return byFile;
  if (x->output != y->output) return x->output ? -1 : 1;  // outputs first in a group
  return x->index - y->index;
}

// The first meeting in the group keys[from, to).
Collision InGroup(const Key *keys, int from, int to, bool inPlace) {
  Collision c = {COLLISION_NONE, 0, 0};
  if (!keys[from].output) return c;  // no output in the group
  if (from + 1 < to && keys[from + 1].output) return Collision{COLLISION_SAME_OUTPUT, keys[from].index, keys[from + 1].index};
  for (int i = from + 1; i < to; i++)
    if (!inPlace || keys[i].index != keys[from].index) return Collision{COLLISION_OUTPUT_IS_INPUT, keys[from].index, keys[i].index};
  return c;
}

}  // namespace

bool FindCollision(const char *const *inputs, const char *const *outputs, int count, bool inPlace,
                   Collision *found, uint32_t *error) {
  *found = Collision{COLLISION_NONE, 0, 0};
  *error = 0;
  Key *keys = static_cast<Key *>(calloc(static_cast<size_t>(count) * 2 + 1, sizeof(Key)));
  int n = 0;
  bool ok = keys != nullptr;
  for (int i = 0; ok && i < count * 2; i++) {
    const char *name = i < count ? inputs[i] : outputs[i - count];
    if (!strcmp(name, "-")) continue;
    keys[n] = Key{FileKey(name, error), i % count, i >= count};
    // A name refused as it stands (a device name, ...) meets nothing: its
    // own open fails, naming it.
    if (!keys[n].file && *error != ERROR_NOT_ENOUGH_MEMORY) {
      *error = 0;
      continue;
    }
    ok = keys[n++].file != nullptr;
  }
  if (ok) {
    qsort(keys, static_cast<size_t>(n), sizeof(Key), CompareKeys);
    for (int from = 0, to = 0; from < n && found->kind == COLLISION_NONE; from = to) {
      for (to = from + 1; to < n && !wcscmp(keys[to].file, keys[from].file);) to++;
      *found = InGroup(keys, from, to, inPlace);
    }
  } else if (!keys) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
  }
  for (int i = 0; i < n; i++) free(keys[i].file);
  free(keys);
  return ok;
}
