// The images the converter reads besides Sun raster, judged by the content:
// PNG, BMP, TGA, GIF and the netpbm formats PBM, PGM, PPM and PAM through the
// converter's own readers, JPEG through stb once its scans are known whole.
#ifndef RASCONV_IMAGE_FILE_H
#define RASCONV_IMAGE_FILE_H

#include <stdint.h>

#include "tools/rasconv/host_io.h"
#include "tools/rasconv/image.h"
#include "tools/rasconv/image_status.h"

// Reads the image at `path` ("-": standard input) through the host's I/O
// table; *systemError is set when the file cannot be read.
ImageStatus ReadImage(HostFiles *files, const char *path, Image *image, uint32_t *systemError);

#endif
