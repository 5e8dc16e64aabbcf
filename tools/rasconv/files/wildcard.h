// Wildcards expanded by rasconv itself, as Windows programs must: cmd.exe
// passes `*.ras` on as it stands.  `*` stands for any run of characters, `?`
// for exactly one; letter case does not matter, and a pattern ending in `.*`
// also takes names without an extension (`*.*` takes every file), as
// everywhere in Windows.  Only the last part of a name may hold wildcards;
// the directory part stays as written.  The matches are the files (no
// directories, nor the hidden or system files that `dir` leaves out either)
// whose long name matches (Windows also matches the short 8.3 names, by
// which `*.ras` would take `old.rasx`), in the order NTFS lists a directory:
// by name, letter case ignored, code unit by code unit.
#ifndef RASCONV_WILDCARD_H
#define RASCONV_WILDCARD_H

#include <stdint.h>
#include <wchar.h>

#include "tools/rasconv/files/name_list.h"

enum Expansion {
  EXPANDED,
  EXPAND_NO_MATCH,            // no file matches
  EXPAND_DIRECTORY_WILDCARD,  // a wildcard in the directory part
  EXPAND_FAILED,              // the directory cannot be listed: *error
};

// `*` or `?` in the name, outside a \\?\ or \\.\ prefix.
bool HasWildcard(const char *name);
// Appends the matches of `pattern` to `names`.  *error is the system error
// of EXPAND_FAILED (ERROR_NO_UNICODE_TRANSLATION for a match whose name is
// not valid Unicode, ERROR_NOT_ENOUGH_MEMORY).
Expansion ExpandWildcard(const char *pattern, NameList *names, uint32_t *error);

// Whether `name` matches `pattern` (one name part, UTF-16).
bool WildcardMatches(const wchar_t *pattern, const wchar_t *name);
// The listing order: negative, 0 or positive as `a` comes before, with or
// after `b`.
int CompareNames(const wchar_t *a, const wchar_t *b);

#endif
