// Standard input, read whole once and then served from memory: the plug-in
// seeks, and a pipe cannot.  The converter opens "-" again only after closing
// it, so one read position serves every reader.
#ifndef RASCONV_STANDARD_INPUT_H
#define RASCONV_STANDARD_INPUT_H

#include <stdint.h>

// Reads standard input on the first call and rewinds it; false, with the
// system error, when it could not be read (then and on every later call).
bool StandardInputOpen(uint32_t *error);
// Up to `count` bytes from the read position; the number taken.
uint32_t StandardInputRead(void *buffer, uint32_t count);
// Moves the read position (origin as a seek function's); -1 outside 0 to
// 2^31 - 1.
int32_t StandardInputSeek(int32_t offset, int32_t origin);

#endif
