// The converter's GIF reader on any bytes (see reader_check.h).
#include "fuzz/reader_check.h"
#include "fuzz/targets.h"
#include "tools/rasconv/readers/gif.h"

int FuzzGif(const uint8_t *data, size_t size) { return FuzzReader(data, size, ReadGif, READ_RATIO_LZW); }
