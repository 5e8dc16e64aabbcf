// A check of a JPEG file before stb decodes it: stb pads a scan whose data
// ends early with grey and says nothing, and calls forms it does not read
// "not an image".  Works on bytes in memory, without an operating system,
// so that it is fuzzed natively.
//
// The rules:
// - The markers are walked from SOI to EOI; a file that ends before EOI, in
//   a segment or in a scan's data, is truncated.
// - Frames other than baseline, extended sequential and progressive Huffman
//   with 8-bit samples are named: "unsupported JPEG: lossless",
//   "... arithmetic coding", "... hierarchical", "... 12-bit samples".
// - Every scan's entropy-coded data is walked by its Huffman codes, without
//   transforming anything: the scan must hold the codes of all its blocks
//   (and a restart marker after every interval) before the marker that ends
//   it.  A cut file and a cut file with an EOI put back are both truncated.
//   The one exception is the refinement scans of progressive AC
//   coefficients: their codes depend on every earlier scan, so they are
//   only walked to their end marker.
// - Every component must be coded: a sequential file needs a scan for each,
//   a progressive one a first DC scan for each.
// - The pixel limit and a ratio of READ_RATIO_JPEG pixels per file byte
//   (ReadCheckSize) apply before anything is decoded: every block of the
//   fullest component costs at least one bit of DC code, 64 pixels a bit.
#ifndef RASCONV_JPEG_CHECK_H
#define RASCONV_JPEG_CHECK_H

#include <stdint.h>

#include "tools/rasconv/readers/read_result.h"

static const uint32_t READ_RATIO_JPEG = 512;

// True when the bytes begin with a JPEG start-of-image marker.
bool IsJpeg(const uint8_t *data, uint32_t size);

// READ_OK when the file passes the rules above, else why not.
ReadResult CheckJpeg(const uint8_t *data, uint32_t size, const ReadOptions *options);

#endif
