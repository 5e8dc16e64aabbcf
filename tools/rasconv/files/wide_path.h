// A UTF-8 file name as the wide functions take it, so that the name opened
// is the name given and no other file:
// - every name becomes the \\?\ form of its full path, under which Windows
//   keeps a last part's trailing spaces and dots (without it `t.ras ` and
//   `t.ras.` open `t.ras`) and takes paths of up to 32767 characters;
// - a name that is a Windows device name (con, prn, aux, nul, com1-9,
//   lpt1-9, conin$, conout$; with any extension and with spaces before it:
//   `nul.png`, `nul .png`) is refused, as is one whose text holds U+FFFD
//   (Wine's stand-in for bytes that are not UTF-8: the name would reach a
//   look-alike) or a part longer than a directory allows (255 characters);
// - a name that already says how Windows must read it (\\?\, \\.\, such as
//   `\\.\NUL`, a device asked for as one) and the empty name stay as
//   written.
#ifndef RASCONV_WIDE_PATH_H
#define RASCONV_WIDE_PATH_H

#include <stdint.h>
#include <wchar.h>

// The refusals that are rasconv's own (customer codes of Windows: bit 29).
const uint32_t ERROR_DEVICE_NAME = 0x20000001u;    // a Windows device name
const uint32_t ERROR_NAME_NOT_UTF8 = 0x20000002u;  // holds U+FFFD

// From malloc, freed by the caller; null with *error set to the system error
// (ERROR_NO_UNICODE_TRANSLATION for a name that is not valid UTF-8,
// ERROR_FILENAME_EXCED_RANGE for a part too long, or one of the above).
wchar_t *WidePath(const char *utf8, uint32_t *error);

// Whether the last part of `name` is a Windows device name.
bool IsDeviceName(const wchar_t *name);

// The last part of `name`: after its last separator, or after a drive.
const wchar_t *LastPart(const wchar_t *name);

#endif
