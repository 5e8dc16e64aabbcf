/*
 * Builds byte strings by appending to vectors, prints them as hexadecimal, and reads files through
 * a binary stream so that no line-end translation alters the bytes.
 */
#include "testkit/bytes.h"

#include <stdio.h>

#include <fstream>
#include <iterator>

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

std::string Hex(const Bytes &b) {
  std::string s;
  char t[4];
  for (size_t i = 0; i < b.size(); i++) {
    snprintf(t, sizeof t, i ? " %02x" : "%02x", b[i]);
    s += t;
  }
  return s;
}

void PutBig32(Bytes &b, uint32_t v) {
  // Shifts of 24, 16, 8 and 0 put the highest byte first: 0x01020304 appends 01 02 03 04.
  for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}

Bytes FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
