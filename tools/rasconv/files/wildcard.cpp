/*
 * Expands a wildcard in the last part of a UTF-8 name into the files it matches, and offers the
 * same matching and ordering for single UTF-16 names. ExpandWildcard splits the pattern, List
 * walks the directory and filters its entries, Found gathers the matches beside their upper-case
 * copies, and Name sorts them and appends each to the caller's list with the directory put back in
 * front. Pattern and name both go through Upper before they are compared, so the matching loop
 * itself compares plain code units.
 */
#include "tools/rasconv/files/wildcard.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/base/utf.h"
#include "tools/rasconv/files/wide_path.h"

namespace {

// Past a \\?\ or \\.\ prefix, whose '?' is no wildcard.
const char *AfterPrefix(const char *name) {
  bool prefixed = name[0] == '\\' && name[1] == '\\' && (name[2] == '?' || name[2] == '.') && name[3] == '\\';
  return prefixed ? name + 4 : name;
}

// Where the last part of a name starts: after the last separator or a drive.
size_t LastPartAt(const char *name) {
  const char *start = AfterPrefix(name);
  // A drive ends the directory part even without a separator: `C:*.ras` splits at 2. In
  // `\\?\C:\*.ras` the drive gives 6 and the separator after it moves the split to 7.
  size_t at = start[0] && start[1] == ':' ? static_cast<size_t>(start + 2 - name) : static_cast<size_t>(start - name);
  for (size_t i = at; name[i]; i++)
    if (name[i] == '/' || name[i] == '\\') at = i + 1;
  return at;
}

// An upper-case copy for comparing without letter case, from malloc.
wchar_t *Upper(const wchar_t *text) {
  size_t n = wcslen(text) + 1;
  wchar_t *upper = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
  if (!upper) return nullptr;
  // The count n takes in the terminating zero, so the mapped copy is terminated too. Where the
  // mapping fails, the text is compared as written.
  if (!LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, static_cast<int>(n), upper, static_cast<int>(n)))
    wcscpy(upper, text);
  return upper;
}

// One character: a surrogate pair counts as one.
const wchar_t *NextCharacter(const wchar_t *at) {
  // Not to be called at the terminating zero, which it would step over.
  return IS_HIGH_SURROGATE(at[0]) && IS_LOW_SURROGATE(at[1]) ? at + 2 : at + 1;
}

// Both already in upper case.
bool Matches(const wchar_t *p, const wchar_t *n) {
  // Only the last `*` is ever retried: `star` is the pattern after it, `resume` where the name's
  // text after its run begins. A mismatch lengthens the run by one character. With `A*B` and
  // `ABCB`, B first matches at 1, the pattern ends before C, and the retries from 2 and 3 find the
  // final B.
  const wchar_t *star = nullptr, *resume = nullptr;
  while (*n) {
    if (*p == L'*') {
      star = ++p;
      resume = n;
    } else if (*p == L'?') {
      p++;
      n = NextCharacter(n);
    } else if (*p == *n) {
      p++;
      n++;
    } else if (star) {
      p = star;
      n = resume = NextCharacter(resume);
    } else {
      return false;
    }
  }
  while (*p == L'*') p++;
  // The name is used up; what is left of the pattern may only be stars, which take nothing.
  return *p == 0;
}

// The pattern is cut short in place for the second try and then restored, so it must be writable.
// `README.*` takes `README` this way, but a name that has a dot gets only the first try.
bool MatchesUpper(wchar_t *pattern, const wchar_t *name) {
  if (Matches(pattern, name)) return true;
  size_t n = wcslen(pattern);
  if (n < 2 || wcscmp(pattern + n - 2, L".*") || wcschr(name, L'.')) return false;
  pattern[n - 2] = 0;  // NAME.* takes NAME
  bool bare = Matches(pattern, name);
  pattern[n - 2] = L'.';
  return bare;
}

// In a Found both strings are owned, and FreeMatches frees them; CompareNames only borrows its
// `name`.
struct Match {
  wchar_t *upper;
  wchar_t *name;
};

// Names that differ only in case are ordered by their own spelling, as qsort promises no order for
// equals.
int CompareMatches(const void *a, const void *b) {
  const Match *x = static_cast<const Match *>(a), *y = static_cast<const Match *>(b);
  int byUpper = wcscmp(x->upper, y->upper);
  return byUpper ? byUpper : wcscmp(x->name, y->name);
}

struct Found {
  Match *items;
  size_t count, capacity;
};

// Stores copies of both strings. On false the count is unchanged and the list can still be freed.
bool Keep(Found *m, const wchar_t *name, const wchar_t *upper) {
  if (m->count == m->capacity) {
    size_t grown = m->capacity ? m->capacity * 2 : 64;
    Match *bigger = static_cast<Match *>(realloc(m->items, grown * sizeof(Match)));
    // A failed realloc leaves the old block valid, and m->items still points to it.
    if (!bigger) return false;
    m->items = bigger;
    m->capacity = grown;
  }
  Match item = {_wcsdup(upper), _wcsdup(name)};
  if (!item.upper || !item.name) {
    free(item.upper);
    free(item.name);
    return false;
  }
  m->items[m->count++] = item;
  return true;
}

void FreeMatches(Found *m) {
  for (size_t i = 0; i < m->count; i++) {
    free(m->items[i].upper);
    free(m->items[i].name);
  }
  free(m->items);
}

const DWORD LEFT_OUT = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The files of `directory` (UTF-8, as written, "" for the current one)
// whose name matches `pattern` (upper case).
bool List(const char *directory, wchar_t *pattern, Found *m, uint32_t *error) {
  size_t n = strlen(directory);
  char *all = static_cast<char *>(malloc(n + 2));
  if (!all) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  memcpy(all, directory, n);
  strcpy(all + n, "*");
  wchar_t *wide = WidePath(all, error);
  free(all);
  if (!wide) return false;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(wide, &found);
  free(wide);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    // An empty result is no failure: it returns true with no matches, and ExpandWildcard then
    // clears *error.
    return *error == ERROR_FILE_NOT_FOUND;  // nothing there at all
  }
  bool ok = true;
  do {
    // In a do loop `continue` goes to the condition, so a skipped entry still moves the search on.
    if (found.dwFileAttributes & LEFT_OUT) continue;
    wchar_t *upper = Upper(found.cFileName);
    ok = upper && (!MatchesUpper(pattern, upper) || Keep(m, found.cFileName, upper));
    free(upper);
    if (!ok) *error = ERROR_NOT_ENOUGH_MEMORY;
  } while (ok && FindNextFileW(find, &found));
  FindClose(find);
  return ok;
}

// DIRECTORY + each match, in order, onto `names`.
bool Name(const char *directory, Found *m, NameList *names, uint32_t *error) {
  qsort(m->items, m->count, sizeof(Match), CompareMatches);
  size_t n = strlen(directory);
  for (size_t i = 0; i < m->count; i++) {
    char *part = Utf8FromWide(m->items[i].name, error);
    char *full = part ? static_cast<char *>(malloc(n + strlen(part) + 1)) : nullptr;
    if (full) {
      memcpy(full, directory, n);
      strcpy(full + n, part);
    }
    bool added = full && NameListAdd(names, full);
    // Without `part` the conversion failed, and its own error must not be overwritten. Names added
    // before a failure stay in the list.
    if (part && !added) *error = ERROR_NOT_ENOUGH_MEMORY;
    free(part);
    free(full);
    if (!added) return false;
  }
  return true;
}

}  // namespace

bool HasWildcard(const char *name) { return strpbrk(AfterPrefix(name), "*?") != nullptr; }

// Also false when memory runs out.
bool WildcardMatches(const wchar_t *pattern, const wchar_t *name) {
  wchar_t *p = Upper(pattern), *n = Upper(name);
  bool match = p && n && MatchesUpper(p, n);
  free(p);
  free(n);
  return match;
}

int CompareNames(const wchar_t *a, const wchar_t *b) {
  Match x = {Upper(a), const_cast<wchar_t *>(a)}, y = {Upper(b), const_cast<wchar_t *>(b)};
  // Without memory for the copies the order falls back to one that heeds letter case.
  int order = x.upper && y.upper ? CompareMatches(&x, &y) : wcscmp(a, b);
  free(x.upper);
  free(y.upper);
  return order;
}

Expansion ExpandWildcard(const char *pattern, NameList *names, uint32_t *error) {
  *error = 0;
  size_t at = LastPartAt(pattern);
  char *directory = static_cast<char *>(malloc(at + 1));
  if (directory) {
    memcpy(directory, pattern, at);
    directory[at] = 0;
  } else {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return EXPAND_FAILED;
  }
  Expansion result = EXPAND_FAILED;
  wchar_t *part = nullptr, *upper = nullptr;
  // Empty from the start, so that the clean-up below serves every outcome, even when nothing was
  // listed.
  Found m = {nullptr, 0, 0};
  if (HasWildcard(directory)) {
    result = EXPAND_DIRECTORY_WILDCARD;
  } else if ((part = WideFromUtf8(pattern + at, error)) && (upper = Upper(part)) &&
             List(directory, upper, &m, error)) {
    *error = 0;
    result = m.count == 0 ? EXPAND_NO_MATCH : Name(directory, &m, names, error) ? EXPANDED : EXPAND_FAILED;
  } else if (part && !upper) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
  }
  FreeMatches(&m);
  free(upper);
  free(part);
  free(directory);
  return result;
}
