/*
 * Turns a netpbm file in memory, P1 to P7, into 8-bit samples in an Image. ReadNetpbm reads the
 * header into a Layout, with PamHeader for P7 and PnmHeader for the rest, and both leave one
 * shared Cursor on the raster's first byte. Sizes are checked and the image allocated before
 * ReadRow is called row by row, moving that cursor and the output pointer forward together. Raw
 * rows are counted against the file's length beforehand, while plain rows are found short only as
 * their tokens are read.
 */
#include "tools/rasconv/readers/netpbm.h"

#include <string.h>

#include "sunraster/checked.h"
#include "tools/rasconv/readers/sample_scale.h"

namespace {

// The unread bytes, with `end` one past the last. A cursor can also span a single header line,
// which keeps a number from being read out of the next one.
struct Cursor {
  const uint8_t *at;
  const uint8_t *end;
};

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Stops on the newline rather than past it; the callers then skip it as white space.
void SkipComment(Cursor *c) {
  while (c->at < c->end && *c->at != '\n') c->at++;
}

// Skips white space and comments, then reads a decimal number.
bool Number(Cursor *c, uint32_t *value) {
  for (;;) {
    while (c->at < c->end && IsSpace(*c->at)) c->at++;
    if (c->at < c->end && *c->at == '#') {
      SkipComment(c);
      continue;
    }
    break;
  }
  // A sign or a letter fails here with the cursor still on it, and *value is left as it was.
  if (c->at >= c->end || *c->at < '0' || *c->at > '9') return false;
  uint64_t v = 0;
  while (c->at < c->end && *c->at >= '0' && *c->at <= '9') {
    v = v * 10 + static_cast<uint32_t>(*c->at++ - '0');
    // Tested after each digit, so v is at most 4294967295 before it is multiplied by ten and
    // cannot overflow 64 bits. 4294967296 is refused.
    if (v > 0xFFFFFFFFu) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

// A plain PBM needs no white space between its digits.
bool PlainBit(Cursor *c, uint32_t *value) {
  // A character that is no digit, space or comment stays under the cursor, which is how ReadNetpbm
  // tells a bad token from the end of the file.
  while (c->at < c->end && *c->at != '0' && *c->at != '1') {
    if (*c->at == '#')
      SkipComment(c);
    else if (IsSpace(*c->at))
      c->at++;
    else
      return false;
  }
  if (c->at >= c->end) return false;
  *value = static_cast<uint32_t>(*c->at++ - '0');
  return true;
}

// The layout of the raster, from either header form.
struct Layout {
  // Here `depth` is the samples per pixel in the file; grey with alpha has 2 but fills 4 channels
  // in the image.
  uint32_t width, height, depth, maxval;
  bool plain;
  bool bits;         // PBM: one bit per sample, 1 is black
  bool greyAlpha;    // two samples per pixel: grey and alpha
  int32_t sourceDepth;
};

// One header line of a PAM: the keyword and the rest of the line.
bool PamLine(Cursor *c, const uint8_t **word, uint32_t *wordLength, Cursor *rest) {
  for (;;) {
    while (c->at < c->end && IsSpace(*c->at)) c->at++;
    if (c->at >= c->end) return false;
    if (*c->at != '#') break;
    SkipComment(c);
  }
  *word = c->at;
  while (c->at < c->end && !IsSpace(*c->at)) c->at++;
  *wordLength = static_cast<uint32_t>(c->at - *word);
  rest->at = c->at;
  while (c->at < c->end && *c->at != '\n') c->at++;
  rest->end = c->at;
  // The cursor moves past the newline even for ENDHDR, so after that line it stands on the first
  // raster byte.
  if (c->at < c->end) c->at++;  // the newline
  return true;
}

// The lengths are compared first, so RGB does not match RGB_ALPHA and memcmp stays inside the
// word, which has no terminating zero.
bool Is(const uint8_t *word, uint32_t length, const char *text) {
  return length == strlen(text) && memcmp(word, text, length) == 0;
}

bool PamHeader(Cursor *c, Layout *l, ReadResult *r) {
  bool haveWidth = false, haveHeight = false, haveDepth = false, haveMaxval = false;
  const uint8_t *type = nullptr;
  uint32_t typeLength = 0;
  for (;;) {
    const uint8_t *word;
    uint32_t length;
    Cursor rest;
    if (!PamLine(c, &word, &length, &rest)) return ReadFail(r, READ_TRUNCATED, "truncated: file ends in the PAM header");
    if (Is(word, length, "ENDHDR")) break;
    if (Is(word, length, "TUPLTYPE")) {
      while (rest.at < rest.end && IsSpace(*rest.at)) rest.at++;
      while (rest.end > rest.at && IsSpace(rest.end[-1])) rest.end--;
      // Points into the file's bytes, so it is used with its length. A later TUPLTYPE line
      // replaces an earlier one.
      type = rest.at;
      typeLength = static_cast<uint32_t>(rest.end - rest.at);
      continue;
    }
    // Each comma expression marks the keyword as seen and yields the field to fill; an unknown
    // keyword yields null and is refused below. A repeated keyword overwrites the earlier value.
    uint32_t *field = Is(word, length, "WIDTH")    ? (haveWidth = true, &l->width)
                      : Is(word, length, "HEIGHT") ? (haveHeight = true, &l->height)
                      : Is(word, length, "DEPTH")  ? (haveDepth = true, &l->depth)
                      : Is(word, length, "MAXVAL") ? (haveMaxval = true, &l->maxval)
                                                   : nullptr;
    if (!field || !Number(&rest, field))
      return ReadFail(r, READ_CORRUPT, "corrupt: PAM header line %.*s", static_cast<int>(length < 40 ? length : 40),
                      reinterpret_cast<const char *>(word));
  }
  if (!haveWidth || !haveHeight || !haveDepth || !haveMaxval)
    return ReadFail(r, READ_CORRUPT, "corrupt: PAM header without %s",
                    !haveWidth ? "WIDTH" : !haveHeight ? "HEIGHT" : !haveDepth ? "DEPTH" : "MAXVAL");
  // The tuple type must agree with the depth; without one the depth decides.
  struct Kind {
    const char *name;
    uint32_t depth;
  };
  static const Kind kinds[] = {{"BLACKANDWHITE", 1}, {"GRAYSCALE", 1}, {"RGB", 3},
                               {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4}};
  if (type) {
    const Kind *kind = nullptr;
    for (const Kind &k : kinds)
      if (Is(type, typeLength, k.name)) kind = &k;
    if (!kind)
      return ReadFail(r, READ_UNSUPPORTED, "unsupported PAM tuple type %.*s (depth %u)",
                      static_cast<int>(typeLength < 40 ? typeLength : 40), reinterpret_cast<const char *>(type),
                      l->depth);
    if (kind->depth != l->depth)
      return ReadFail(r, READ_UNSUPPORTED, "unsupported PAM depth %u for tuple type %s", l->depth, kind->name);
    // Indexes 0 and 3 are the two black-and-white entries, so the order of the table matters.
    if ((kind == &kinds[0] || kind == &kinds[3]) && l->maxval != 1)
      return ReadFail(r, READ_CORRUPT, "corrupt: %s with maxval %u", kind->name, l->maxval);
  } else if (l->depth < 1 || l->depth > 4) {
    return ReadFail(r, READ_UNSUPPORTED, "unsupported PAM depth %u", l->depth);
  }
  bool bw = type && Is(type, typeLength, "BLACKANDWHITE");
  // `bits` and `plain` stay false for a PAM, so even its black-and-white samples take a whole byte
  // each and are scaled, not inverted.
  l->greyAlpha = l->depth == 2;
  l->sourceDepth = bw ? 1 : l->depth == 1 ? 8 : l->depth == 3 ? 24 : 32;
  return true;
}


// The header of P1 to P6.
bool PnmHeader(Cursor *c, char kind, Layout *l, ReadResult *r) {
  if (c->at >= c->end || !IsSpace(*c->at)) return ReadFail(r, READ_NOT_THIS_FORMAT, "not a netpbm file");
  l->plain = kind <= '3';
  l->bits = kind == '1' || kind == '4';
  l->depth = (kind == '3' || kind == '6') ? 3 : 1;
  l->maxval = 1;
  // The short circuit skips maxval for P1 and P4, whose headers have none; it keeps the 1 set
  // above.
  if (!Number(c, &l->width) || !Number(c, &l->height) || (!l->bits && !Number(c, &l->maxval)))
    return ReadFail(r, c->at >= c->end ? READ_TRUNCATED : READ_CORRUPT, "%s: P%c header",
                    c->at >= c->end ? "truncated" : "corrupt", kind);
  l->sourceDepth = l->bits ? 1 : l->depth == 3 ? 24 : 8;
  if (!l->plain) {
    if (c->at >= c->end) return ReadFail(r, READ_TRUNCATED, "truncated: file ends after the P%c header", kind);
    if (!IsSpace(*c->at)) return ReadFail(r, READ_CORRUPT, "corrupt: P%c header", kind);
    // Only one byte is skipped, since a raster byte may itself have the value of a space or
    // newline.
    c->at++;  // the single white-space byte before the raster
  }
  return true;
}

// One row of samples into `out`; false when a plain raster ends early.
bool ReadRow(Cursor *c, const Layout &l, uint32_t samples, uint32_t rowBytes, uint8_t **out) {
  if (l.bits && !l.plain) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. Raw reads
    // have no bounds check here, so the caller must ask only for rows that are present.
    for (uint32_t x = 0; x < l.width; x++) *(*out)++ = (c->at[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
    c->at += rowBytes;
    return true;
  }
  uint32_t bytesPerSample = l.maxval > 255 ? 2 : 1;
  for (uint32_t i = 0; i < samples; i++) {
    uint32_t v = 0;
    if (l.bits) {
      if (!PlainBit(c, &v)) return false;
      *(*out)++ = v ? 0 : 255;
      continue;
    }
    if (l.plain) {
      if (!Number(c, &v)) return false;
    } else {
      // 16-bit samples are big-endian.
      v = bytesPerSample == 2 ? static_cast<uint32_t>(c->at[0]) << 8 | c->at[1] : c->at[0];
      c->at += bytesPerSample;
    }
    uint8_t sample = ScaleSample(v, l.maxval);
    // Even samples are grey and odd ones alpha: 10, 200 at maxval 255 is meant to come out as 10,
    // 10, 10, 200.
    if (l.greyAlpha && i % 2 == 0) {  // grey sample: repeated as red, green, blue
      *(*out)++ = sample;
      *(*out)++ = sample;
    }
    *(*out)++ = sample;
  }
  return true;
}

}  // namespace

bool IsNetpbm(const uint8_t *data, uint32_t size) {
  return size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7';
}

ReadResult ReadNetpbm(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  ReadResult r = ReadStart(image, IsNetpbm(data, size), "netpbm");
  if (r.kind != READ_OK) return r;
  Cursor c = {data + 2, data + size};
  char kind = static_cast<char>(data[1]);
  Layout l;
  memset(&l, 0, sizeof l);
  if (!(kind == '7' ? PamHeader(&c, &l, &r) : PnmHeader(&c, kind, &l, &r))) return r;
  if (l.maxval == 0 || l.maxval > 65535) {
    ReadFail(&r, READ_UNSUPPORTED, "unsupported maxval %u (1 to 65535)", l.maxval);
    return r;
  }
  uint32_t available = static_cast<uint32_t>(c.end - c.at);
  // Raw rasters hold at most 8 pixels a byte (PBM), plain ones at most one.
  if (!ReadCheckSize(&r, options, l.width, l.height, available, 8)) return r;
  // Grey with alpha becomes colour with alpha: the images hold 1, 3 or 4 channels.
  int32_t channels = l.greyAlpha ? 4 : static_cast<int32_t>(l.depth);
  uint32_t samples = 0, bytesPerSample = l.maxval > 255 ? 2 : 1, rowBytes = 0;
  // Both products are checked for overflow in 32 bits, as rowBytes later divides the bytes
  // available and moves the cursor.
  if (!SizeMul(l.width, l.depth, &samples) ||
      !SizeMul(samples, l.bits ? 1 : bytesPerSample, &rowBytes)) {
    ReadFail(&r, READ_TOO_LARGE, "image too large: %u pixels wide", l.width);
    return r;
  }
  // Packed rows are padded to a whole byte: 10 pixels take 1 + 1 = 2 bytes. Adding the remainder
  // separately cannot overflow, as width + 7 could.
  if (l.bits && !l.plain) rowBytes = l.width / 8 + (l.width % 8 != 0);
  // Raw rows missing are known before anything is allocated.
  uint32_t present = l.plain ? l.height : available / rowBytes < l.height ? available / rowBytes : l.height;
  // With 250 bytes left, 100 bytes a row and 4 rows, 2 are present and 2 are reported missing.
  if (present < l.height && !options->keepDamaged) {
    ReadDamage(&r, options, image, READ_TRUNCATED, nullptr, l.height - present, l.height);
    return r;
  }
  if (!ReadAllocate(&r, image, l.width, l.height, channels)) return r;
  image->sourceDepth = l.sourceDepth;
  uint8_t *out = image->pixels;
  uint32_t y = 0;
  while (y < present && ReadRow(&c, l, samples, rowBytes, &out)) y++;
  // A plain raster that stops short of its end holds something not a sample.
  bool ended = !l.plain || c.at >= c.end;
  // y counts complete rows, so a row broken off part way is among those reported lost. Bytes after
  // the last row are not looked at.
  if (y < l.height)
    ReadDamage(&r, options, image, ended ? READ_TRUNCATED : READ_CORRUPT, ended ? nullptr : "a token not a sample",
               l.height - y, l.height);
  return r;
}
