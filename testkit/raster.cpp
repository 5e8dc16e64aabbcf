/*
 * Puts raster files together from big-endian header words, map and data, and picks single words
 * back out.
 */
#include "testkit/raster.h"

Bytes RasHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t length, uint32_t type,
                uint32_t mapType, uint32_t mapLength) {
  Bytes b;
  // The list order is the file order, and HeaderField's index follows it: 0 is the fixed first
  // word, 1 the width, 7 the map length.
  for (uint32_t v : {0x59A66A95u, width, height, depth, length, type, mapType, mapLength}) PutBig32(b, v);
  return b;
}

Bytes RasFile(const Bytes &header, const Bytes &map, const Bytes &data) { return Cat({header, map, data}); }

Bytes RasImage(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, const Bytes &map,
               const Bytes &data) {
  Bytes header = RasHeader(width, height, depth, (uint32_t)data.size(), type, map.empty() ? 0u : 1u,
                           (uint32_t)map.size());
  return RasFile(header, map, data);
}

uint32_t HeaderField(const Bytes &file, int index) {
  // 32 bytes cover index 7, whose word takes bytes 28 to 31.
  if (file.size() < 32) return 0xDEADDEAD;
  return Big32(file.data() + 4 * index);
}
