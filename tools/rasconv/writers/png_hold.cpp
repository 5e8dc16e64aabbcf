/*
 * Collects a PNG in a growing buffer, then passes it on in three pieces: the bytes before the
 * palette, a rebuilt palette chunk, and the rest unchanged. The release leaves the hold's memory
 * to be freed separately.
 */
#include "tools/rasconv/writers/png_hold.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "tools/rasconv/base/big_endian.h"

namespace {

// The offset of the PLTE chunk, 0 when there is none before the pixels.
uint32_t FindPalette(const PngHold *h) {
  uint32_t at = 8;  // behind the signature
  // The smallest chunk takes 12 bytes: length, type and CRC.
  while (h->size - at >= 12) {
    uint32_t length = Big32(h->bytes + at);
    if (length > h->size - at - 12) return 0;
    if (!memcmp(h->bytes + at + 4, "PLTE", 4)) return at;
    if (!memcmp(h->bytes + at + 4, "IDAT", 4)) return 0;
    at += 12 + length;
  }
  return 0;
}

}  // namespace

bool PngHoldWrite(void *context, const void *bytes, uint32_t count) {
  PngHold *h = static_cast<PngHold *>(context);
  if (count > h->capacity - h->size) {
    // Doubling ends at 1 GiB at the latest; if that is still too small the write fails and the
    // bytes already held stay as they were.
    uint32_t grown = h->capacity < 65536 ? 65536 : h->capacity;
    while (grown - h->size < count && grown <= 0x3FFFFFFFu) grown *= 2;
    if (grown - h->size < count) return false;
    uint8_t *bigger = static_cast<uint8_t *>(realloc(h->bytes, grown));
    if (!bigger) return false;
    h->bytes = bigger;
    h->capacity = grown;
  }
  memcpy(h->bytes + h->size, bytes, count);
  h->size += count;
  return true;
}

bool PngHoldRelease(const PngHold *h, int32_t entries, PngSink sink, void *context) {
  uint32_t at = FindPalette(h);
  uint32_t length = at ? Big32(h->bytes + at) : 0;
  uint32_t kept = 3 * static_cast<uint32_t>(entries);
  if (!at || entries < 1 || kept > length) return false;
  uint8_t chunk[12 + 768];
  PutBig32(chunk, kept);
  memcpy(chunk + 4, h->bytes + at + 4, 4 + kept);  // the type and the entries kept
  // The CRC covers type and data, so a shortened palette needs a new one. Cutting 16 entries to 5
  // makes kept 15 and the chunk 27 bytes, while the tail starts 60 bytes after the old chunk's
  // start.
  PutBig32(chunk + 8 + kept, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), chunk + 4, 4 + kept)));
  uint32_t tail = at + 12 + length;
  return sink(context, h->bytes, at) && sink(context, chunk, 12 + kept) &&
         sink(context, h->bytes + tail, h->size - tail);
}

void PngHoldFree(PngHold *h) {
  free(h->bytes);
  h->bytes = nullptr;
  h->size = h->capacity = 0;
}
