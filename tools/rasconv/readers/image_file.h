// The folder readers/: the images rasconv reads besides Sun raster, each
// reader on bytes in memory, their dispatch and their shared result.  Uses
// host/ (for the whole file), base/, the codec's checked sizes, and
// libjpeg-turbo (from jpeg_library.cpp alone).
//
// The images the converter reads besides Sun raster, judged by the content:
// PNG, BMP, TGA, GIF and the netpbm formats PBM, PGM, PPM and PAM through the
// converter's own readers, JPEG through libjpeg-turbo (jpeg.h).
#ifndef RASCONV_IMAGE_FILE_H
#define RASCONV_IMAGE_FILE_H

#include <stdint.h>

#include "tools/rasconv/host/host_io.h"
#include "tools/rasconv/base/image.h"
#include "tools/rasconv/readers/read_result.h"

// Reads the image at `path` ("-": standard input) through the host's I/O
// table with the readers' limits and damage rule (read_result.h): false,
// with *systemError, when the file cannot be read; else *result says what
// the readers made of it, the image holding pixels when it is READ_OK or
// padded.
bool ReadImage(HostFiles *files, const char *path, const ReadOptions *options, Image *image, ReadResult *result,
               uint32_t *systemError);

#endif
