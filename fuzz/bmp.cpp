// The converter's BMP reader on any bytes (see reader_check.h).
#include "fuzz/reader_check.h"
#include "fuzz/targets.h"
#include "tools/rasconv/readers/bmp.h"

int FuzzBmp(const uint8_t *data, size_t size) { return FuzzReader(data, size, ReadBmp, READ_RATIO_RLE); }
