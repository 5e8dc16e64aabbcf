// Byte strings for tests, benchmarks and fuzz targets: building them from
// parts or files, showing them, and reading big-endian words out of them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Repeat(uint8_t value, size_t count);
// "0a ff 80": two hexadecimal digits a byte, one space between.
std::string Hex(const Bytes &b);
// The whole of a file; empty when it does not open.
Bytes FileBytes(const std::string &path);

// The big-endian 32-bit value at p.
inline uint32_t Big32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
void PutBig32(Bytes &b, uint32_t v);
