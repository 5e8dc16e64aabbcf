/*
 * Builds the verdict of a read: its kind, a cause in words, the row counts and whether damaged
 * pixels are kept. ReadStart comes first, and ReadCheckSize belongs before ReadAllocate so that a
 * declared size is judged before memory is taken. The damage functions return padded, so true from
 * them means usable pixels, not a sound file; the kind still tells of the damage.
 */
#include "tools/rasconv/readers/read_result.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "sunraster/checked.h"

ReadResult ReadStart(Image *image, bool recognised, const char *format) {
  ReadResult r;
  memset(&r, 0, sizeof r);
  // Nothing is freed here, so the image must not own pixels yet. The null pointer later tells the
  // damage functions that there is nothing to keep.
  memset(image, 0, sizeof *image);
  if (!recognised) ReadFail(&r, READ_NOT_THIS_FORMAT, "not a %s file", format);
  return r;
}

int32_t ReadIndexDepth(int32_t entries) { return entries <= 2 ? 1 : entries <= 16 ? 4 : 8; }

// Touches only kind and cause, cutting a long text to fit; padded and the row counts stay. The
// constant false lets a caller fail and return in one statement.
bool ReadFail(ReadResult *result, ReadKind kind, const char *format, ...) {
  result->kind = kind;
  va_list args;
  va_start(args, format);
  vsnprintf(result->cause, sizeof result->cause, format, args);
  va_end(args);
  return false;
}

bool ReadCheckSize(ReadResult *result, const ReadOptions *options, uint32_t width, uint32_t height,
                   uint32_t dataBytes, uint32_t pixelsPerByte) {
  uint64_t pixels = static_cast<uint64_t>(width) * height;
  if (pixels == 0) return ReadFail(result, READ_CORRUPT, "image has no pixels (width or height is 0)");
  if (options->maxPixels && pixels > options->maxPixels)
    return ReadFail(result, READ_TOO_LARGE, "image too large: %u x %u pixels, limit %llu pixels", width, height,
                    static_cast<unsigned long long>(options->maxPixels));
  // With 1000 data bytes and 344 pixels a byte, up to 344000 pixels pass. Images no larger than
  // READ_RATIO_FLOOR skip this test.
  if (pixels > READ_RATIO_FLOOR && pixels > static_cast<uint64_t>(dataBytes) * pixelsPerByte)
    return ReadFail(result, READ_TOO_LARGE,
                    "image too large for its file: %u x %u pixels declared, %u bytes of pixel data "
                    "(more than %u pixels a byte)",
                    width, height, dataBytes, pixelsPerByte);
  return true;
}

bool ReadAllocate(ReadResult *result, Image *image, uint32_t width, uint32_t height, int32_t channels) {
  // The limit is tested before the casts to int32_t.
  if (width > SIZE_LIMIT || height > SIZE_LIMIT ||
      !ImageAllocate(image, static_cast<int32_t>(width), static_cast<int32_t>(height), channels))
    return ReadFail(result, READ_NO_MEMORY, "out of memory (%u x %u pixels)", width, height);
  return true;
}

void ReadDropEmptyAlpha(Image *image) {
  if (image->channels != 4) return;
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < n; i++)
    if (image->pixels[4 * i + 3]) return;
  // Source and target overlap from the second pixel on (bytes 4-6 to 3-5), hence memmove. Going
  // forward, a write never reaches a pixel still to be read.
  for (size_t i = 0; i < n; i++) memmove(image->pixels + 3 * i, image->pixels + 4 * i, 3);
  image->channels = 3;
}

bool ReadDamage(ReadResult *result, const ReadOptions *options, Image *image, ReadKind kind, const char *what,
                uint32_t missing, uint32_t rows) {
  result->rows = rows;
  result->rowsMissing = missing;
  ReadFail(result, kind, "%s: %s%s%u of %u rows missing", kind == READ_TRUNCATED ? "truncated" : "corrupt",
           what ? what : "", what ? ", " : "", missing, rows);
  // Not one whole row: nothing worth converting.
  result->padded = options->keepDamaged && missing < rows && image->pixels;
  return result->padded;
}

bool ReadDamageInPlace(ReadResult *result, const ReadOptions *options, const Image *image, const char *what) {
  result->rows = static_cast<uint32_t>(image->height);
  result->rowsMissing = 0;
  ReadFail(result, READ_CORRUPT, "corrupt: %s", what);
  result->padded = options->keepDamaged && image->pixels;
  return result->padded;
}

bool ReadCheckIndices(ReadResult *result, const ReadOptions *options, const Image *image, const uint8_t *indices,
                      size_t count, uint32_t entries, int32_t transparent) {
  size_t beyond = 0;
  uint32_t highest = 0;
  for (size_t i = 0; i < count; i++) {
    uint32_t v = indices[i];
    // An index is at most 255, so a transparent of -1 exempts none.
    if (v < entries || static_cast<int32_t>(v) == transparent) continue;
    beyond++;
    if (v > highest) highest = v;
  }
  return beyond == 0 || ReadIndexDamage(result, options, image, beyond, entries, highest);
}

bool ReadIndexDamage(ReadResult *result, const ReadOptions *options, const Image *image, uint64_t beyond,
                     uint32_t entries, uint32_t highest) {
  char what[128];
  snprintf(what, sizeof what, "%llu pixel%s with an index beyond the colour table's %u entr%s (highest index %u)",
           static_cast<unsigned long long>(beyond), beyond == 1 ? "" : "s", entries, entries == 1 ? "y" : "ies",
           highest);
  return ReadDamageInPlace(result, options, image, what);
}

// A refused image may still own pixels, as after index damage that is not kept; they are released
// here.
void ReadSettle(const ReadResult *result, Image *image) {
  if (result->kind == READ_OK || result->padded) return;
  ImageFree(image);
  image->paletteCount = 0;
}
