// A UTF-8 file name as the wide functions take it.  A name that is not valid
// UTF-8 is refused (utf.h).  A name whose full path reaches MAX_PATH is made
// absolute with the \\?\ prefix, under which Windows takes paths of up to
// 32767 characters; other names keep their form (relative, device names
// such as NUL).
#ifndef RASCONV_WIDE_PATH_H
#define RASCONV_WIDE_PATH_H

#include <stdint.h>
#include <wchar.h>

// From malloc, freed by the caller; null with *error set to the system error
// (ERROR_NO_UNICODE_TRANSLATION for a name that is not valid UTF-8).
wchar_t *WidePath(const char *utf8, uint32_t *error);

#endif
