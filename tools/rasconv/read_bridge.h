// The PNG reader and the JPEG check behind ReadImage's statuses, until the
// commands report the readers' causes themselves.  Images come out as the
// commands take them today: grey with alpha widened to colour with alpha,
// tRNS not applied.
#ifndef RASCONV_READ_BRIDGE_H
#define RASCONV_READ_BRIDGE_H

#include <stdint.h>

#include "tools/rasconv/image.h"
#include "tools/rasconv/image_status.h"
#include "tools/rasconv/read_result.h"

ImageStatus ImageStatusOf(ReadKind kind);
// A PNG through the converter's reader.
ImageStatus ReadPngImage(const uint8_t *data, uint32_t size, Image *image);
// IMAGE_OK for a sound JPEG (stb decodes it then), else why not.
ImageStatus CheckJpegImage(const uint8_t *data, uint32_t size);

#endif
