/*
 * Turns image rows into raw netpbm output in two steps. PnmFormatFor comes first: it picks the
 * sample layout, prints the header and works out the output row size. PnmLine then converts one
 * row per call from that format, keeping no state between rows.
 */
#include "tools/rasconv/writers/pnm_writer.h"

#include <stdio.h>
#include <string.h>

#include "tools/rasconv/base/image.h"

namespace {

int PamHeader(PnmFormat *f, const Colours *c, uint32_t width, uint32_t height) {
  bool grey = c->depth <= 8 && c->grey;
  bool bw = grey && c->depth == 1 && c->blackWhite;
  // Grey is tested before alpha, so a grey palette is written with one sample even when the
  // colours carry alpha.
  f->samples = bw ? PNM_BLACK_WHITE : grey ? PNM_GREY : c->alpha ? PNM_RGB_ALPHA : PNM_RGB;
  return snprintf(f->header, sizeof f->header, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n",
                  width, height, f->samples == PNM_RGB_ALPHA ? 4 : f->samples == PNM_RGB ? 3 : 1, bw ? 1 : 255,
                  bw ? "BLACKANDWHITE" : grey ? "GRAYSCALE" : c->alpha ? "RGB_ALPHA" : "RGB");
}

}  // namespace

void PnmFormatFor(PnmFormat *f, OutputKind kind, const Colours *c, uint32_t width, uint32_t height) {
  memset(f, 0, sizeof *f);
  f->width = width;
  int n;
  if (kind == OUTPUT_PAM) {
    n = PamHeader(f, c, width, height);
  } else if (kind == OUTPUT_PBM) {
    f->samples = PNM_BITS;
    n = snprintf(f->header, sizeof f->header, "P4\n%u %u\n", width, height);
  } else {
    f->samples = kind == OUTPUT_PPM ? PNM_RGB : PNM_GREY;
    n = snprintf(f->header, sizeof f->header, "P%c\n%u %u\n255\n", kind == OUTPUT_PPM ? '6' : '5', width, height);
  }
  // The longest header, a PAM with ten-digit sizes, stays under 90 characters, so n is the full
  // length and nothing is cut.
  f->headerBytes = static_cast<uint32_t>(n);
  // PBM rows are padded to a whole byte: width 10 takes 2 bytes.
  f->lineBytes = f->samples == PNM_BITS        ? (width + 7) / 8
                 : f->samples == PNM_RGB_ALPHA ? 4 * width
                 : f->samples == PNM_RGB       ? 3 * width
                                               : width;
}

void PnmLine(const PnmFormat *f, const Colours *c, const uint8_t *row, uint8_t *out) {
  // Pixels are ORed in below, so old bits must be cleared first.
  if (f->samples == PNM_BITS) memset(out, 0, f->lineBytes);
  // A palette of greys gives its levels as they are, colours their luma.
  bool greyLevels = c->depth <= 8 && c->grey;
  for (uint32_t x = 0; x < f->width; x++) {
    uint8_t rgb[3];
    const uint8_t *colour = ColourAt(c, row, static_cast<int32_t>(x), rgb);
    uint8_t luma = Luma(colour[0], colour[1], colour[2]);
    switch (f->samples) {
      // The leftmost pixel takes the high bit: x = 10 sets bit 5 of byte 1.
      case PNM_BITS: out[x >> 3] |= static_cast<uint8_t>((luma < 128) << (7 - (x & 7))); break;
      // Here 1 is white, the reverse of PBM.
      case PNM_BLACK_WHITE: out[x] = colour[0] ? 1 : 0; break;
      case PNM_GREY: out[x] = greyLevels ? colour[0] : luma; break;
      case PNM_RGB: memcpy(out + 3 * x, colour, 3); break;
      case PNM_RGB_ALPHA:
        memcpy(out + 4 * x, colour, 3);
        out[4 * x + 3] = AlphaAt(c, row, static_cast<int32_t>(x));
        break;
    }
  }
}
