// The text Windows gives for a system error code, for the messages: in
// UTF-8, without the closing full stop and line end, its first letter in
// lower case when the second is (so that it reads inside a sentence: "cannot
// create file (file name is too long)").  "system error N" when Windows has
// no text for the code.
#ifndef RASCONV_SYSTEM_ERROR_H
#define RASCONV_SYSTEM_ERROR_H

#include <stddef.h>
#include <stdint.h>

void SystemErrorText(uint32_t error, char *text, size_t size);

#endif
