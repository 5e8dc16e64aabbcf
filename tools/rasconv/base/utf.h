// Conversions between the UTF-8 in which rasconv keeps every name and text
// and the UTF-16 of the Windows wide functions.  The strict forms refuse
// what is not valid (a byte sequence that is no UTF-8 character, an unpaired
// surrogate) instead of putting a look-alike in its place: a name must never
// reach a file other than the one it spells.  The shown forms are for
// messages only.  Every result comes from malloc and is freed by the caller.
#ifndef RASCONV_UTF_H
#define RASCONV_UTF_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

// Null with *error set: ERROR_NO_UNICODE_TRANSLATION for input that is not
// valid, ERROR_NOT_ENOUGH_MEMORY.
wchar_t *WideFromUtf8(const char *utf8, uint32_t *error);
char *Utf8FromWide(const wchar_t *wide, uint32_t *error);

// Every unit that is not valid becomes U+FFFD.  Null only when memory runs
// out.  WideShownFromUtf8 takes `size` bytes (no terminator needed) and
// gives the length of the result in *length.
char *Utf8ShownFromWide(const wchar_t *wide);
wchar_t *WideShownFromUtf8(const char *utf8, size_t size, size_t *length);

#endif
