// libjpeg-turbo's decoding of a JPEG in memory, and what the library
// reported on the way: the one place that calls the library.  Its error
// manager leaves the library by longjmp back into the one C-like function
// from which every library call is made (jpeg_library.cpp): no C++ frame
// that owns memory lies between, the image's pixels belong to the Image (freed by its
// one owner, ReadSettle) and the library's own memory goes with
// jpeg_destroy_decompress on every way out.
//
// Decoding is the library's default, as djpeg's: islow DCT, fancy
// upsampling, block smoothing of progressive files; YCbCr and RGB files
// give red-green-blue, grey files grey, CMYK and YCCK files (Adobe's
// inverted form) CMYK made red-green-blue as djpeg writes it to PPM:
// each of C, M, Y times K / 255, rounded.
#ifndef RASCONV_JPEG_LIBRARY_H
#define RASCONV_JPEG_LIBRARY_H

#include <stdint.h>

#include "tools/rasconv/readers/read_result.h"

// A file of more scans than this is refused before its pixels are made:
// each scan is a pass over the whole coefficient buffer, so a small file
// of many empty scans costs as much time as a huge image.
static const int JPEG_MAX_SCANS = 1000;

// A Huffman-coded file spends at least one bit of DC code on every block of
// its fullest component: at most 64 pixels a bit (ReadCheckSize's ratio).
static const uint32_t READ_RATIO_JPEG = 512;

static const int JPEG_WORDS = 200;  // the library's longest message

struct JpegReport {
  // The library's error that ended decoding (0: none): its message code,
  // first number and words.
  int error;
  int errorNumber;
  char errorWords[JPEG_WORDS];
  bool endOfInput;    // the library ran past the file's last byte
  bool tooManyScans;  // more than JPEG_MAX_SCANS scans
  // The first warning (0: none), its words and the rows decoded in full
  // from whole data before it.  A JFIF version the library does not know
  // is no warning here: it names the file's metadata, and the library
  // decodes the pixels as it always does.
  int warning;
  char warningWords[JPEG_WORDS];
  uint32_t rowsBeforeWarning;
  // After a whole decode: a component no scan coded (-1: none), and a
  // component with a coefficient that its scans never brought to full
  // precision (progressive files), with that coefficient.
  int uncodedComponent;
  int incompleteComponent;
  int incompleteCoefficient;
  uint32_t height;
};

// Decodes the file into *image (allocated by ReadAllocate).  The library's
// memory is limited from options->maxPixels; the pixel limit and the ratio
// of pixels to file bytes (ReadCheckSize) are applied once the frame header
// is read, before anything large is allocated.  Returns false when the
// header checks refused the file (*result says why); else true with the
// report filled, the image holding pixels unless report->error is set.
bool JpegDecode(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image, ReadResult *result,
                JpegReport *report);

// The library's message codes that the reader tells apart.
enum JpegCode {
  JPEG_CODE_ENDED_EARLY,      // "Premature end of JPEG file"
  JPEG_CODE_DATA_ENDS,        // "Corrupt JPEG data: premature end of data segment"
  JPEG_CODE_UNSUPPORTED_SOF,  // "Unsupported JPEG process: SOF type 0x%02x"
  JPEG_CODE_PRECISION,        // "Unsupported JPEG data precision %d"
  JPEG_CODE_NO_HEIGHT,        // "Empty JPEG image (DNL not supported)"
  JPEG_CODE_NO_MEMORY,        // "Insufficient memory (case %d)"
  JPEG_CODE_MEMORY_LIMIT,     // "Backing store not supported": over the memory limit
};
int JpegLibraryCode(JpegCode code);

#endif
