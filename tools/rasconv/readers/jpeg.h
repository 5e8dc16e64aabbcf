// The converter's JPEG reader: libjpeg-turbo decodes (jpeg_library.h), and
// what it reports decides the outcome.
//
// - An error of the library refuses the file, in the library's words
//   ("corrupt: bogus marker length"), except where rasconv names it
//   itself: "unsupported JPEG: lossless" (also hierarchical, lossless
//   arithmetic coding, hierarchical arithmetic coding), "unsupported JPEG:
//   12-bit samples", "unsupported JPEG: height given after the scan (DNL)",
//   and a file that ends before its first scan, "truncated: premature end
//   of JPEG file".
// - A warning is damage, named in the library's words: "truncated:
//   premature end of JPEG file, 24 of 64 rows missing" (the file ends),
//   "truncated: premature end of data segment, ..." (a scan's data ends
//   before its blocks do), "corrupt: bad Huffman code, ...", "corrupt: 3
//   extraneous bytes before marker 0xd9, ...".  Rows are missing from the
//   iMCU row before the damage on (jpeg_library.h) when the damage falls in
//   data that gives rows their first values; elsewhere none are, though
//   the image is damaged.  With ReadOptions.keepDamaged the image is kept
//   as the library made it (as djpeg shows it) unless every row is missing.
// - The library does not report two things that are damage as well: a
//   component that no scan codes ("truncated: component 2 has no scan",
//   every row missing) and a progressive file whose scans never bring a
//   coefficient to full precision ("truncated: the scans of component 1
//   end before coefficient 63 is complete", no row missing): both are what
//   a file cut between scans, with an EOI put back, looks like.
// - Refused before decoding: more pixels than ReadOptions.maxPixels, a
//   Huffman-coded image of more pixels than READ_RATIO_JPEG a file byte
//   (ReadCheckSize), more than JPEG_MAX_SCANS scans ("unsupported JPEG:
//   more than 1000 scans"), other components than grey, YCbCr or RGB, CMYK
//   or YCCK ("unsupported JPEG: 2 components").
#ifndef RASCONV_JPEG_H
#define RASCONV_JPEG_H

#include <stdint.h>

#include "tools/rasconv/readers/read_result.h"

// True when the bytes begin with a JPEG start-of-image marker.
bool IsJpeg(const uint8_t *data, uint32_t size);

// Reads a JPEG; the image holds pixels when the kind is READ_OK or the
// result is padded.
ReadResult ReadJpeg(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image);

#endif
