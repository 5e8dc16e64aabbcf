#include "tools/rasconv/analyse/pad_place.h"

#include <stdio.h>
#include <string.h>

namespace {

const uint64_t PIXEL = 4;
const uint64_t LAST = PIXEL - 1;

// The byte at `at` in the pixel data; only the two places the rule weighs
// count, against the first pixel's bytes.
inline void Take(PadScan *s, uint64_t at, uint8_t v) {
  const uint64_t place = at % PIXEL;
  if (place == 0) {
    if (at == 0) s->first = v;
    else s->firstVaries = s->firstVaries || v != s->first;
  } else if (place == LAST) {
    if (at == LAST) s->last = v;
    else s->lastVaries = s->lastVaries || v != s->last;
  }
}

}  // namespace

void PadScanStart(PadScan *s) { memset(s, 0, sizeof *s); }

// Byte by byte up to a pixel's start, then a pixel at a time; nothing more
// is looked at once the answer is settled.
void PadScanBytes(PadScan *s, const uint8_t *p, uint64_t n) {
  const uint64_t end = s->bytes + n;
  uint64_t i = 0;
  for (; i < n && s->bytes % PIXEL != 0; i++, s->bytes++) Take(s, s->bytes, p[i]);
  for (; i + PIXEL <= n && !PadScanSettled(s); i += PIXEL, s->bytes += PIXEL) {
    Take(s, s->bytes, p[i]);
    Take(s, s->bytes + LAST, p[i + LAST]);
  }
  for (; i < n && !PadScanSettled(s); i++, s->bytes++) Take(s, s->bytes, p[i]);
  s->bytes = end;
}

// A run puts its one value in every place within a pixel's length: the
// rest of it can show nothing more.
void PadScanRun(PadScan *s, uint8_t value, uint64_t n) {
  const uint64_t end = s->bytes + n;
  const uint64_t walk = n < PIXEL ? n : PIXEL;
  for (uint64_t i = 0; i < walk && !PadScanSettled(s); i++, s->bytes++) Take(s, s->bytes, value);
  s->bytes = end;
}

bool PadScanLast(const PadScan *s) { return s->firstVaries && !s->lastVaries; }

bool PadScanSettled(const PadScan *s) { return s->lastVaries; }

bool PadLastChosen(PadChoice choice, bool lastByData) {
  return choice == PAD_BY_DATA ? lastByData : choice == PAD_SAID_LAST;
}

void PadNote(char *text, size_t size, bool padLast, bool rgbOrder, bool said) {
  const char *colours = rgbOrder ? "red, green, blue" : "blue, green, red";
  snprintf(text, size, "pad byte %s%s: read as %s%s%s", padLast ? "last" : "first", said ? ", as --pad asks" : "",
           padLast ? "" : "pad, ", colours, padLast ? ", pad" : "");
}
