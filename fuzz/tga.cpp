// The converter's TGA reader on any bytes (see reader_check.h).
#include "fuzz/reader_check.h"
#include "fuzz/targets.h"
#include "tools/rasconv/readers/tga.h"

int FuzzTga(const uint8_t *data, size_t size) { return FuzzReader(data, size, ReadTga, READ_RATIO_RLE); }
