// The converter's colour reduction of an image for the indexed depths.
#ifndef RASCONV_IMAGE_REDUCE_H
#define RASCONV_IMAGE_REDUCE_H

#include <stdint.h>

#include "tools/rasconv/base/image.h"

// Turns a colour image (3 or 4 channels, no palette) into an indexed one of
// at most `colours` (2..256) entries in place: its exact colours when it has
// no more, else an adaptive palette, with error diffusion when `dither`
// (tools/rasconv/colour/quantize.h).  Alpha is dropped.  Grey and indexed images
// are left as they are.  False (the image unchanged) when memory runs out.
bool ImageReduceColours(Image *image, int32_t colours, bool dither);

#endif
