// Sun raster files built from their fields, and read back field by field.
#pragma once

#include "testkit/bytes.h"

// The 32-byte header, every field big-endian.
Bytes RasHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t length, uint32_t type,
                uint32_t mapType, uint32_t mapLength);
// Header, then the map bytes, then the data bytes.
Bytes RasFile(const Bytes &header, const Bytes &map, const Bytes &data);
// A whole file whose length and map fields follow from the parts: the data's
// byte count, and an RGB map (type 1) when there is one.
Bytes RasImage(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, const Bytes &map,
               const Bytes &data);

// The header fields of a file as big-endian 32-bit values (index 0 to 7);
// 0xDEADDEAD when the file is shorter than a header.
uint32_t HeaderField(const Bytes &file, int index);
