/*
 * Builds Sun raster files as bytes, from eight 32-bit header words followed by map and data, and
 * prints bytes as hex text. The parts are joined as given, so a test can make a header that
 * disagrees with its data.
 */
#include "support/raster.h"

#include <stdio.h>

// Appends the most significant byte first: 0x59A66A95 goes out as 59 a6 6a 95.
static void Put32(Bytes &b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}

Bytes RasHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t length, uint32_t type,
                uint32_t mapType, uint32_t mapLength) {
  Bytes b;
  for (uint32_t v : {0x59A66A95u, width, height, depth, length, type, mapType, mapLength}) Put32(b, v);
  return b;
}

Bytes RasFile(const Bytes &header, const Bytes &map, const Bytes &data) { return Cat({header, map, data}); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

std::string Hex(const Bytes &b) {
  std::string s;
  // Room for a space, two digits and the terminator.
  char t[4];
  for (size_t i = 0; i < b.size(); i++) {
    snprintf(t, sizeof t, i ? " %02x" : "%02x", b[i]);
    s += t;
  }
  return s;
}
