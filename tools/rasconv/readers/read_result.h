// The outcome of the converter's own image readers (BMP, TGA, GIF): what
// happened, the cause in words, and for damaged pixel data how many rows
// are missing.  Readers work on bytes in memory and need no operating
// system, so that they are fuzzed natively.
//
// Damage.  Pixel data that ends early (rows missing, cut RLE, cut LZW) or
// breaks off in an invalid code is damage: rows that were not decoded in
// full count as missing, exactly.  By default the reader refuses such an
// image and returns no pixels; with ReadOptions.keepDamaged it returns the
// image with the missing part zero (index 0, or transparent black) and sets
// ReadResult.padded, so the caller can convert it with a warning.  A file
// with no pixel data at all is always refused.
//
// Ownership.  A reader may return with pixels allocated whatever its
// result: ReadSettle, called once by whoever called the reader (the
// dispatch, image_file.h), frees them unless the result keeps the image,
// so that no reader has a way out of its own to get wrong.
//
// Size limits, checked before any pixel buffer is allocated:
// - width x height above ReadOptions.maxPixels (0: no limit) is refused
//   as READ_TOO_LARGE;
// - an image of more than READ_RATIO_FLOOR pixels is refused as
//   READ_TOO_LARGE when it declares more pixels per byte of pixel data in
//   the file than its coding could plausibly give: READ_RATIO_RLE (1000)
//   for uncompressed and RLE data (raw data gives at most 8, RLE runs at
//   most 128 per byte), READ_RATIO_LZW (4096) for GIF's LZW, above what a
//   12-bit code expands to, so that no sound GIF is refused.
// Smaller images are never refused by the ratio: a tiny blank RLE bitmap
// (an end-of-bitmap escape alone) stays readable.
#ifndef RASCONV_READ_RESULT_H
#define RASCONV_READ_RESULT_H

#include <stddef.h>
#include <stdint.h>

#include "tools/rasconv/base/image.h"

enum ReadKind {
  READ_OK,
  READ_NOT_THIS_FORMAT,  // the bytes are not of the reader's format
  READ_UNSUPPORTED,      // of the format, with a feature the reader lacks (named in the cause)
  READ_TOO_LARGE,        // over the caller's pixel limit or far larger than the file holds
  READ_TRUNCATED,        // the file ends before the image does
  READ_CORRUPT,          // invalid header fields or pixel data
  READ_NO_MEMORY,
};

static const uint32_t READ_RATIO_FLOOR = 1u << 20;
static const uint32_t READ_RATIO_RLE = 1000;
static const uint32_t READ_RATIO_LZW = 4096;

struct ReadOptions {
  uint64_t maxPixels;  // 0: no limit
  bool keepDamaged;    // return a damaged image, padded, instead of refusing it
};

struct ReadResult {
  ReadKind kind;
  char cause[160];       // "truncated: 20 of 30 rows missing"; "" when READ_OK
  uint32_t rows;         // damage: the rows the image has
  uint32_t rowsMissing;  // damage: the rows not decoded in full
  bool padded;           // the image holds pixels although kind is not READ_OK
};

// The start of every reader: an empty image, and READ_OK, or
// READ_NOT_THIS_FORMAT ("not a BMP file") when the bytes are not `format`'s.
ReadResult ReadStart(Image *image, bool recognised, const char *format);

// The least of the depths 1, 4 and 8 that holds `entries` palette indices.
int32_t ReadIndexDepth(int32_t entries);

// Sets kind and cause (printf-style) and returns false, for `return ReadFail(...)`.
bool ReadFail(ReadResult *result, ReadKind kind, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The limits above for a width x height image whose pixel data in the file
// is dataBytes long; false (with the result set) when it is refused.
bool ReadCheckSize(ReadResult *result, const ReadOptions *options, uint32_t width, uint32_t height,
                   uint32_t dataBytes, uint32_t pixelsPerByte);

// Allocates the image; false (READ_NO_MEMORY) when the size does not fit or
// memory runs out.
bool ReadAllocate(ReadResult *result, Image *image, uint32_t width, uint32_t height, int32_t channels);

// Makes a red-green-blue-alpha image red-green-blue, in place, when its
// alpha is zero throughout: writers declare alpha they never fill.
void ReadDropEmptyAlpha(Image *image);

// Records damage: `missing` of `rows` rows not decoded, `what` saying where
// ("RLE8 data ends"; null for plain missing rows).  The result is padded
// when the caller keeps damaged images; returns whether it is.
bool ReadDamage(ReadResult *result, const ReadOptions *options, Image *image, ReadKind kind, const char *what,
                uint32_t missing, uint32_t rows);

// Records damage that leaves every row decoded (rows overrun, colours the
// file lacks): the cause is "corrupt: " and `what`; padded as ReadDamage.
bool ReadDamageInPlace(ReadResult *result, const ReadOptions *options, const Image *image, const char *what);

// Indices beyond the colour table's `entries` are damage in every format
// that has a table: counted over `count` indices (one equal to
// `transparent`, -1 for none, shows no colour and is excepted) and named
// with their number.  True when there are none, or when the result is
// padded, as ReadDamage.
bool ReadCheckIndices(ReadResult *result, const ReadOptions *options, const Image *image, const uint8_t *indices,
                      size_t count, uint32_t entries, int32_t transparent);

// The same damage counted by the reader: `beyond` pixels (at least one),
// the highest index among them.  Returns whether the result is padded.
bool ReadIndexDamage(ReadResult *result, const ReadOptions *options, const Image *image, uint64_t beyond,
                     uint32_t entries, uint32_t highest);

// The one owner's step after a reader: an image that the result does not
// keep (a refusal, damage that is not padded) is freed, its palette empty.
void ReadSettle(const ReadResult *result, Image *image);

#endif
