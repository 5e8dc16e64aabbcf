/*
 * Loads a whole file and hands its bytes to the one reader whose signature test accepts them. The
 * tests run in a fixed order, and the first match decides: a later reader is not tried when the
 * chosen one fails. Failure to read the file is the return value false; everything about its
 * content goes into the result.
 */
#include "tools/rasconv/readers/image_file.h"

#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/readers/bmp.h"
#include "tools/rasconv/readers/gif.h"
#include "tools/rasconv/readers/jpeg.h"
#include "tools/rasconv/readers/netpbm.h"
#include "tools/rasconv/readers/png_image.h"
#include "tools/rasconv/readers/png_reader.h"
#include "tools/rasconv/readers/tga.h"
#include "tools/rasconv/host/whole_file.h"

namespace {

ReadResult NotAnImage() {
  ReadResult r;
  memset(&r, 0, sizeof r);
  ReadFail(&r, READ_NOT_THIS_FORMAT, "not a PNG, JPEG, BMP, TGA, GIF, PBM, PGM, PPM or PAM image");
  return r;
}

ReadResult DamagedPngSignature() {
  ReadResult r;
  memset(&r, 0, sizeof r);
  ReadFail(&r, READ_CORRUPT, "corrupt: PNG signature damaged (its line ends converted, as by a transfer in text mode)");
  return r;
}

}  // namespace

// Clears the image and the result first, so both are zeroed when the file cannot be read.
bool ReadImage(HostFiles *files, const char *path, const ReadOptions *options, Image *image, ReadResult *result,
               uint32_t *systemError) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  memset(image, 0, sizeof *image);
  memset(result, 0, sizeof *result);
  if (!ReadWholeFile(files, path, &data, &size, systemError)) return false;
  // TGA has no signature: it comes last among the readers of its own.
  *result = IsNetpbm(data, size) ? ReadNetpbm(data, size, options, image)
            : IsPng(data, size)  ? ReadPngImage(data, size, options, image)
            : IsDamagedPng(data, size) ? DamagedPngSignature()
            : IsJpeg(data, size) ? ReadJpeg(data, size, options, image)
            : IsBmp(data, size)  ? ReadBmp(data, size, options, image)
            : IsGif(data, size)  ? ReadGif(data, size, options, image)
            : IsTga(data, size)  ? ReadTga(data, size, options, image)
                                 : NotAnImage();
  // Takes only the result and the image; the file's bytes are released once the reader is done
  // with them.
  ReadSettle(result, image);
  free(data);
  return true;
}
