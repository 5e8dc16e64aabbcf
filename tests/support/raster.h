// Sun raster files written as bytes in the tests.
#pragma once

#include <initializer_list>

#include "support/memfs.h"

// The 32-byte header, every field big-endian.
Bytes RasHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t length, uint32_t type,
                uint32_t mapType, uint32_t mapLength);
// Header, then the map bytes, then the data bytes.
Bytes RasFile(const Bytes &header, const Bytes &map, const Bytes &data);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Repeat(uint8_t value, size_t count);
std::string Hex(const Bytes &b);
