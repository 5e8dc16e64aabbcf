// Reads back a PNG for the writer's tests: every chunk's CRC checked, the
// IDAT data inflated with zlib (which checks the stream's header and check
// value), each row unfiltered, and the filter byte of each row kept.
#ifndef FUZZ_PNG_REFERENCE_H
#define FUZZ_PNG_REFERENCE_H

#include <stdint.h>

#include <string>
#include <vector>

struct PngImage {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
  std::vector<uint8_t> palette;  // 3 bytes an entry
  std::vector<uint8_t> idat;     // the zlib stream, chunks joined
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> filters;
};

// Empty when the file reads back whole; else what is wrong.
std::string PngRead(const std::vector<uint8_t> &file, PngImage *image);

#endif
