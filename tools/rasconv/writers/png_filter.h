// The filter of one PNG row: for 8-bit grey and colour rows the filter whose
// output has the smallest sum of absolute values (the first of equals), for
// indexed and sub-byte rows none.
#ifndef RASCONV_PNG_FILTER_H
#define RASCONV_PNG_FILTER_H

#include <stdint.h>

struct RowShape {
  uint32_t n;    // bytes of a row
  uint32_t bpp;  // bytes of a pixel
  bool filtered;
};

// Writes the filter byte and the filtered row (n + 1 bytes) to out; up is
// the row above, zeros for the first.
void FilterRow(const RowShape *s, const uint8_t *row, const uint8_t *up, uint8_t *out);

#endif
