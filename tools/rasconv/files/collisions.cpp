#include "tools/rasconv/files/collisions.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/files/path_facts.h"
#include "tools/rasconv/files/wide_path.h"

// Names are compared in two steps, so that a run into a new or empty folder
// asks the system nothing per file before its first file starts: first by
// full path (made in the process, no system request), which settles every
// meeting of names that differ only in spelling or letter case; then, only
// when some output already exists, by the final path of that output and of
// every input, since only an existing file can be reached through a link or
// a short name.  An output that does not exist yet is no input's file and
// can meet another output only by its full path.

namespace {

struct Key {
  wchar_t *file;  // upper-case full (or final) path; null for "-"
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

// The full path of a wide name, from malloc; null when it has none.
wchar_t *FullPath(const wchar_t *wide) {
  DWORD n = GetFullPathNameW(wide, 0, nullptr, nullptr);
  wchar_t *full = n ? static_cast<wchar_t *>(malloc(n * sizeof(wchar_t))) : nullptr;
  if (full && !GetFullPathNameW(wide, n, full, nullptr)) {
    free(full);
    full = nullptr;
  }
  return full;
}

// The file a name reaches: with `resolve`, the final path of one that
// exists; else (or when there is none) its full path.
wchar_t *FileKey(const char *name, bool resolve, uint32_t *error) {
  wchar_t *wide = WidePath(name, error);
  if (!wide) return nullptr;
  PathFacts f = {PATH_MISSING, 0, nullptr, 0};
  if (resolve) f = PathFactsOf(wide);
  wchar_t *key = nullptr;
  if (f.finalPath) {
    key = UpperCopy(f.finalPath);
  } else {
    wchar_t *full = FullPath(wide);
    if (full) key = UpperCopy(full);
    free(full);
  }
  if (!key) *error = *error ? *error : ERROR_NOT_ENOUGH_MEMORY;
  PathFactsFree(&f);
  free(wide);
  return key;
}

// Whether an output name is there already (a file, a directory, a link or a
// device); one that cannot be told counts as there.
bool Exists(const char *name) {
  uint32_t error = 0;
  wchar_t *wide = WidePath(name, &error);
  if (!wide) return true;
  DWORD attributes = GetFileAttributesW(wide);
  DWORD e = GetLastError();
  free(wide);
  return attributes != INVALID_FILE_ATTRIBUTES || (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND);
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

// The first meeting among n keys (sorted here), by the order of their files.
Collision FirstMeeting(Key *keys, int n, bool inPlace) {
  Collision found = {COLLISION_NONE, 0, 0};
  qsort(keys, static_cast<size_t>(n), sizeof(Key), CompareKeys);
  for (int from = 0, to = 0; from < n && found.kind == COLLISION_NONE; from = to) {
    for (to = from + 1; to < n && !wcscmp(keys[to].file, keys[from].file);) to++;
    found = InGroup(keys, from, to, inPlace);
  }
  return found;
}

// One step: the keys of the inputs and of the outputs that `take` selects
// (every output when null), final paths with `resolve`; false with *error.
bool Step(const char *const *inputs, const char *const *outputs, int count, const bool *take, bool resolve,
          bool inPlace, Collision *found, uint32_t *error) {
  Key *keys = static_cast<Key *>(calloc(static_cast<size_t>(count) * 2 + 1, sizeof(Key)));
  int n = 0;
  bool ok = keys != nullptr;
  for (int i = 0; ok && i < count * 2; i++) {
    const char *name = i < count ? inputs[i] : outputs[i - count];
    if (!strcmp(name, "-") || (i >= count && take && !take[i - count])) continue;
    keys[n] = Key{FileKey(name, resolve, error), i % count, i >= count};
    // A name refused as it stands (a device name, ...) meets nothing: its
    // own open fails, naming it.
    if (!keys[n].file && *error != ERROR_NOT_ENOUGH_MEMORY) {
      *error = 0;
      continue;
    }
    ok = keys[n++].file != nullptr;
  }
  if (ok) *found = FirstMeeting(keys, n, inPlace);
  else if (!keys) *error = ERROR_NOT_ENOUGH_MEMORY;
  for (int i = 0; i < n; i++) free(keys[i].file);
  free(keys);
  return ok;
}

}  // namespace

bool FindCollision(const char *const *inputs, const char *const *outputs, int count, bool inPlace,
                   bool outputsMayExist, Collision *found, uint32_t *error) {
  *found = Collision{COLLISION_NONE, 0, 0};
  *error = 0;
  if (!Step(inputs, outputs, count, nullptr, false, inPlace, found, error)) return false;
  if (found->kind != COLLISION_NONE || !outputsMayExist) return true;
  bool *existing = static_cast<bool *>(calloc(static_cast<size_t>(count) + 1, sizeof(bool)));
  if (!existing) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  bool any = false;
  for (int i = 0; i < count; i++) any = (existing[i] = strcmp(outputs[i], "-") && Exists(outputs[i])) || any;
  bool ok = !any || Step(inputs, outputs, count, existing, true, inPlace, found, error);
  free(existing);
  return ok;
}
