#include "tools/rasconv/readers/png_reader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#include "tools/rasconv/base/big_endian.h"
#include "tools/rasconv/readers/sample_scale.h"

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Header {
  uint32_t width, height;
  uint32_t depth;       // bits per sample
  uint32_t colour;      // 0 grey, 2 colour, 3 indexed, 4 grey-alpha, 6 colour-alpha
  uint32_t samples;     // per pixel
  bool interlaced;
};

// What the walk over the chunks found.
struct Layout {
  Header header;
  bool haveHeader;
  uint32_t paletteCount;
  uint8_t palette[256][3];
  uint32_t firstIdat;   // offset of the first IDAT chunk; 0 when none
  uint64_t idatBytes;
  bool cut;             // the file ends before IEND
  char cutWhere[48];    // "inside IDAT chunk 3", "before IEND"
};

// Adam7: start and step of each pass, in x and in y.
struct Pass {
  uint32_t x0, y0, dx, dy;
};
const Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
const Pass WHOLE = {0, 0, 1, 1};

uint32_t PassExtent(uint32_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

uint64_t RowBytes(const Header &h, uint32_t pixels) {
  return (static_cast<uint64_t>(pixels) * h.samples * h.depth + 7) / 8;
}

// The passes of the image (one, or Adam7's seven).
uint32_t Passes(const Header &h, const Pass **passes) {
  *passes = h.interlaced ? ADAM7 : &WHOLE;
  return h.interlaced ? 7 : 1;
}

uint32_t TotalRows(const Header &h) {
  const Pass *p;
  uint32_t n = Passes(h, &p), rows = 0;
  for (uint32_t i = 0; i < n; i++)
    if (PassExtent(h.width, p[i].x0, p[i].dx)) rows += PassExtent(h.height, p[i].y0, p[i].dy);
  return rows;
}

bool ParseHeader(const uint8_t *body, uint32_t length, Header *h, ReadResult *result) {
  if (length != 13) return ReadFail(result, READ_CORRUPT, "corrupt: IHDR length %u, not 13", length);
  h->width = Big32(body);
  h->height = Big32(body + 4);
  h->depth = body[8];
  h->colour = body[9];
  h->interlaced = body[12] == 1;
  if (h->width == 0 || h->height == 0 || h->width > 0x7FFFFFFFu || h->height > 0x7FFFFFFFu)
    return ReadFail(result, READ_CORRUPT, "corrupt: IHDR size %u x %u", h->width, h->height);
  static const uint8_t samples[7] = {1, 0, 3, 1, 2, 0, 4};
  if (h->colour > 6 || samples[h->colour] == 0)
    return ReadFail(result, READ_UNSUPPORTED, "unsupported PNG colour type %u", h->colour);
  h->samples = samples[h->colour];
  uint32_t d = h->depth;
  if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16)
    return ReadFail(result, READ_UNSUPPORTED, "unsupported PNG bit depth %u", d);
  if ((h->colour == 3 && d == 16) || (h->colour != 0 && h->colour != 3 && d < 8))
    return ReadFail(result, READ_UNSUPPORTED, "unsupported PNG bit depth %u for colour type %u", d, h->colour);
  if (body[10] != 0) return ReadFail(result, READ_UNSUPPORTED, "unsupported PNG compression method %u", body[10]);
  if (body[11] != 0) return ReadFail(result, READ_UNSUPPORTED, "unsupported PNG filter method %u", body[11]);
  if (body[12] > 1) return ReadFail(result, READ_UNSUPPORTED, "unsupported PNG interlace method %u", body[12]);
  return true;
}

// A sample of a palette-less image in the 8-bit form the pixels take.
uint8_t ToByte(uint32_t v, const Header &h) {
  if (h.depth == 16) return ScaleSample(v, 65535);
  if (h.depth == 8 || h.colour == 3) return static_cast<uint8_t>(v);
  uint32_t max = (1u << h.depth) - 1;
  return static_cast<uint8_t>((v & max) * (255 / max));
}

bool TakeTransparency(const uint8_t *body, uint32_t length, const Header &h, PngTransparency *t,
                      ReadResult *result) {
  if (h.colour == 3) {
    if (length > 256) return ReadFail(result, READ_CORRUPT, "corrupt: tRNS of %u entries", length);
    t->paletteAlphaCount = static_cast<int32_t>(length);
    memcpy(t->paletteAlpha, body, length);
    return true;
  }
  if (h.colour == 4 || h.colour == 6) return true;  // alpha of their own: tRNS means nothing
  uint32_t n = h.colour == 0 ? 1 : 3;
  if (length != 2 * n) return ReadFail(result, READ_CORRUPT, "corrupt: tRNS length %u", length);
  for (uint32_t i = 0; i < n; i++) t->key[i] = ToByte(static_cast<uint32_t>(body[2 * i] << 8 | body[2 * i + 1]), h);
  t->hasKey = true;
  return true;
}

// The critical chunks and the transparency; true at IEND or where the
// file ends (then layout->cut).
struct Counts {
  uint32_t idat, other, plte;
  bool afterIdat;  // a chunk other than IDAT came after an IDAT
};

bool TakeChunk(const uint8_t *type, const uint8_t *body, uint32_t length, uint32_t at, Layout *l, Counts *n,
               PngTransparency *t, ReadResult *result) {
  bool first = n->idat + n->other == 0;
  bool ihdr = !memcmp(type, "IHDR", 4), idat = !memcmp(type, "IDAT", 4);
  if (first != ihdr) return ReadFail(result, READ_CORRUPT, "corrupt: %s", first ? "first chunk is not IHDR" : "second IHDR");
  if (idat) {
    if (n->afterIdat) return ReadFail(result, READ_CORRUPT, "corrupt: IDAT chunks not consecutive");
    if (l->header.colour == 3 && !l->paletteCount)
      return ReadFail(result, READ_CORRUPT, "corrupt: no PLTE chunk before IDAT");
    if (!l->firstIdat) l->firstIdat = at;
    l->idatBytes += length;
    n->idat++;
    return true;
  }
  n->other++;
  if (n->idat) n->afterIdat = true;
  if (ihdr) return l->haveHeader = ParseHeader(body, length, &l->header, result);
  if (!memcmp(type, "PLTE", 4)) {
    if (n->plte++ || length % 3 || length == 0 || length > 768 || n->idat)
      return ReadFail(result, READ_CORRUPT, "corrupt: PLTE chunk of %u bytes", length);
    l->paletteCount = length / 3;
    memcpy(l->palette, body, length);
    return true;
  }
  if (!memcmp(type, "tRNS", 4)) return TakeTransparency(body, length, l->header, t, result);
  if (!(type[0] & 0x20) && memcmp(type, "IEND", 4))
    return ReadFail(result, READ_UNSUPPORTED, "unsupported PNG critical chunk %.4s", type);
  return true;
}

bool IsChunkType(const uint8_t *type) {
  for (int i = 0; i < 4; i++) {
    uint8_t c = type[i] & ~0x20;
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// Chunks of `type` from the first to the one at `at`, counted for messages.
uint32_t Ordinal(const uint8_t *data, uint32_t at, const uint8_t *type) {
  uint32_t n = 0;
  for (uint64_t i = 8; i <= at; i += 12 + static_cast<uint64_t>(Big32(data + i))) n += !memcmp(data + i + 4, type, 4);
  return n;
}

// Walks the chunks from the signature to IEND, checking every CRC.
bool Walk(const uint8_t *data, uint32_t size, Layout *l, PngTransparency *t, ReadResult *result) {
  Counts n = {0, 0, 0, false};
  uint32_t at = 8;
  for (;;) {
    if (size - at < 8) {
      l->cut = true;
      strcpy(l->cutWhere, "before IEND");
      break;
    }
    uint32_t length = Big32(data + at);
    const uint8_t *type = data + at + 4, *body = data + at + 8;
    if (length > 0x7FFFFFFFu || !IsChunkType(type))
      return ReadFail(result, READ_CORRUPT, "corrupt: chunk %u is not a chunk", n.idat + n.other + 1);
    uint32_t have = size - at - 8;
    if (have < length || have - length < 4) {
      l->cut = true;
      snprintf(l->cutWhere, sizeof l->cutWhere, "inside %.4s chunk %u", type, Ordinal(data, at, type));
      // The part of a cut IDAT that is there still counts rows.
      if (!memcmp(type, "IDAT", 4) && !TakeChunk(type, body, have < length ? have : length, at, l, &n, t, result))
        return false;
      break;
    }
    uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), type, length + 4));
    if (crc != Big32(body + length))
      return ReadFail(result, READ_CORRUPT, "corrupt: CRC of %.4s chunk %u", type, Ordinal(data, at, type));
    if (!TakeChunk(type, body, length, at, l, &n, t, result)) return false;
    if (!memcmp(type, "IEND", 4)) break;
    at += 12 + length;
  }
  if (!l->haveHeader) return ReadFail(result, READ_TRUNCATED, "truncated: file ends before IHDR");
  if (!l->firstIdat && !l->cut) return ReadFail(result, READ_CORRUPT, "corrupt: no IDAT chunk");
  return true;
}

// The zlib stream over the IDAT chunks, read as far as the file holds them.
struct Flow {
  z_stream z;
  const uint8_t *data;
  uint32_t size;
  uint32_t next;  // offset of the next chunk, 0 past the last IDAT
  bool ended;     // Z_STREAM_END seen
};

enum FlowStatus { FLOW_OK, FLOW_SHORT, FLOW_BAD, FLOW_NO_MEMORY };

bool NextIdat(Flow *f) {
  uint32_t at = f->next;
  if (!at || f->size - at < 8 || memcmp(f->data + at + 4, "IDAT", 4)) return false;
  uint32_t length = Big32(f->data + at), have = f->size - at - 8;
  f->z.next_in = const_cast<Bytef *>(f->data + at + 8);
  f->z.avail_in = length < have ? length : have;
  f->next = length < have && have - length >= 4 ? at + 12 + length : 0;
  return true;
}

FlowStatus Fill(Flow *f, uint8_t *out, uint32_t count) {
  f->z.next_out = out;
  f->z.avail_out = count;
  while (f->z.avail_out) {
    if (f->ended) return FLOW_SHORT;
    if (!f->z.avail_in && !NextIdat(f)) return FLOW_SHORT;
    int r = inflate(&f->z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) f->ended = true;
    else if (r == Z_MEM_ERROR) return FLOW_NO_MEMORY;
    else if (r != Z_OK && (r != Z_BUF_ERROR || f->z.avail_in)) return FLOW_BAD;
  }
  return FLOW_OK;
}

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void Unfilter(uint8_t filter, uint8_t *row, const uint8_t *prior, uint32_t count, uint32_t bpp) {
  for (uint32_t i = 0; i < count; i++) {
    uint8_t a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
    uint8_t add = filter == 1 ? a : filter == 2 ? b : filter == 3 ? static_cast<uint8_t>((a + b) / 2)
                : filter == 4 ? Paeth(a, b, c) : 0;
    row[i] = static_cast<uint8_t>(row[i] + add);
  }
}

uint32_t Sample(const uint8_t *row, uint32_t i, uint32_t depth) {
  if (depth == 8) return row[i];
  if (depth == 16) return static_cast<uint32_t>(row[2 * i] << 8 | row[2 * i + 1]);
  uint32_t bit = i * depth;
  return static_cast<uint32_t>(row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// One unfiltered row of a pass into the image.
void Store(const Header &h, const Pass &p, uint32_t y, uint32_t pixels, const uint8_t *row, Image *image) {
  uint32_t s = h.samples;
  uint8_t *out = image->pixels + (static_cast<size_t>(p.y0 + y * p.dy) * h.width + p.x0) * s;
  if (h.depth == 8 && p.dx == 1) {
    memcpy(out, row, static_cast<size_t>(pixels) * s);
    return;
  }
  for (uint32_t x = 0; x < pixels; x++, out += static_cast<size_t>(p.dx) * s)
    for (uint32_t c = 0; c < s; c++) out[c] = ToByte(Sample(row, x * s + c, h.depth), h);
}

// The rows decoded, and why they stopped.
struct Decoded {
  uint32_t rows;
  FlowStatus status;
  bool badFilter;
  uint32_t filter;
};

// Inflates, unfilters and (with an image) stores every row, pass by pass.
void DecodeRows(Flow *f, const Header &h, uint8_t *rows, uint32_t stride, Image *image, Decoded *d) {
  const Pass *passes;
  uint32_t count = Passes(h, &passes);
  uint32_t bpp = (h.samples * h.depth + 7) / 8;
  for (uint32_t i = 0; i < count; i++) {
    const Pass &p = passes[i];
    uint32_t pw = PassExtent(h.width, p.x0, p.dx), ph = PassExtent(h.height, p.y0, p.dy);
    if (!pw) continue;
    uint32_t bytes = static_cast<uint32_t>(RowBytes(h, pw));
    uint8_t *cur = rows, *prior = rows + stride;
    memset(prior, 0, bytes + 1);
    for (uint32_t y = 0; y < ph; y++) {
      d->status = Fill(f, cur, bytes + 1);
      if (f->z.avail_out) return;  // an error inflating a whole row comes after it, checked below
      if (cur[0] > 4) {
        d->badFilter = true;
        d->filter = cur[0];
        return;
      }
      Unfilter(cur[0], cur + 1, prior + 1, bytes, bpp);
      if (image) Store(h, p, y, pw, cur + 1, image);
      uint8_t *t = cur;
      cur = prior;
      prior = t;
      d->rows++;
      if (d->status != FLOW_OK) return;
    }
  }
}

// After the last row: the stream must end there, its check value sound.
FlowStatus Finish(Flow *f, bool *longer) {
  uint8_t spare[64];
  while (!f->ended) {
    FlowStatus s = Fill(f, spare, sizeof spare);
    if (f->z.avail_out < sizeof spare) {
      *longer = true;
      return FLOW_BAD;
    }
    if (s != FLOW_OK && !f->ended) return s;
  }
  return FLOW_OK;
}

// (A wrong check value is refused before the cause is used: Decode.)
const char *FlowCause(const Flow &f, char *text, size_t size) {
  snprintf(text, size, "IDAT deflate data (%s)", f.z.msg ? f.z.msg : "invalid");
  return text;
}

// Decodes the image data; the result says what went wrong.
bool Decode(const uint8_t *data, uint32_t size, const Layout &l, const ReadOptions *options, Image *image,
            uint8_t *rows, uint32_t stride, ReadResult *result) {
  Flow f;
  memset(&f, 0, sizeof f);
  f.data = data;
  f.size = size;
  f.next = l.firstIdat;
  if (inflateInit(&f.z) != Z_OK) return ReadFail(result, READ_NO_MEMORY, "out of memory (zlib)");
  Decoded d = {0, FLOW_OK, false, 0};
  DecodeRows(&f, l.header, rows, stride, image, &d);
  uint32_t total = TotalRows(l.header);
  bool longer = false;
  FlowStatus end = d.status == FLOW_OK && !d.badFilter ? Finish(&f, &longer) : d.status;
  char text[96];
  const char *what = nullptr;
  ReadKind kind = READ_CORRUPT;
  if (d.badFilter) {
    snprintf(text, sizeof text, "filter type %u in row %u", d.filter, d.rows + 1);
    what = text;
  } else if (end == FLOW_BAD) {
    what = longer ? "IDAT data longer than the image" : FlowCause(f, text, sizeof text);
  } else if (end == FLOW_SHORT) {
    kind = READ_TRUNCATED;
    what = d.rows == total ? "IDAT data ends before its check value"
           : l.header.interlaced ? "interlaced (rows of all 7 passes)" : nullptr;
  }
  // The check value guards the whole stream: no option keeps a mismatch.
  bool badCheck = end == FLOW_BAD && !longer && f.z.msg && !strcmp(f.z.msg, "incorrect data check");
  inflateEnd(&f.z);
  if (end == FLOW_OK && !d.badFilter && !l.cut) return true;
  if (badCheck) return ReadFail(result, READ_CORRUPT, "corrupt: IDAT data check");
  Image none;  // counting rows only: nothing to keep
  memset(&none, 0, sizeof none);
  if (!image) image = &none;
  if (end == FLOW_NO_MEMORY) return ReadFail(result, READ_NO_MEMORY, "out of memory (zlib)");
  if (end == FLOW_OK && !d.badFilter) {  // all there, but the file ends before IEND
    kind = READ_TRUNCATED;
    what = l.cutWhere;
  }
  if (d.rows == total) {  // every row there, the damage after them
    result->rows = total;
    result->rowsMissing = 0;
    ReadFail(result, kind, "%s: %s%s", kind == READ_TRUNCATED ? "truncated" : "corrupt",
             kind == READ_TRUNCATED && what == l.cutWhere ? "file ends " : "", what);
    result->padded = options->keepDamaged && image->pixels;
    return false;
  }
  ReadDamage(result, options, image, kind, what, total - d.rows, total);
  return false;
}

// Everything after the signature; false with the result set.
bool Read(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image,
          PngTransparency *transparency, ReadResult *result) {
  Layout l;
  memset(&l, 0, sizeof l);
  if (!Walk(data, size, &l, transparency, result)) return false;
  const Header &h = l.header;
  if (!l.firstIdat) {
    uint32_t total = TotalRows(h);
    ReadDamage(result, options, image, READ_TRUNCATED, nullptr, total, total);
    return false;
  }
  uint32_t idat = l.idatBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(l.idatBytes);
  uint32_t perByte = READ_RATIO_DEFLATE * 8 / (h.samples * h.depth);
  bool sized = ReadCheckSize(result, options, h.width, h.height, idat, perByte);
  bool overLimit = options->maxPixels && static_cast<uint64_t>(h.width) * h.height > options->maxPixels;
  // A cut file over the ratio is truncated, not a bomb: its rows are counted
  // without a pixel buffer.
  if (!sized && (overLimit || !l.cut)) return false;
  uint64_t widest = RowBytes(h, h.width) + 1;
  if (widest > 0x3FFFFFFFu) return ReadFail(result, READ_TOO_LARGE, "image too large: rows of %u pixels", h.width);
  uint32_t stride = static_cast<uint32_t>(widest);
  uint8_t *rows = static_cast<uint8_t *>(malloc(2 * static_cast<size_t>(stride)));
  if (!rows) return ReadFail(result, READ_NO_MEMORY, "out of memory (rows of %u pixels)", h.width);
  bool ok = false;
  if (!sized || ReadAllocate(result, image, h.width, h.height, static_cast<int32_t>(h.samples))) {
    if (sized) {
      image->sourceDepth = h.colour == 2 ? 24 : h.colour >= 4 ? 32 : h.depth == 1 ? 1 : h.depth <= 4 ? 4 : 8;
      image->paletteCount = h.colour == 3 ? static_cast<int32_t>(l.paletteCount) : 0;
      memcpy(image->palette, l.palette, sizeof l.palette);
    }
    ok = Decode(data, size, l, options, sized ? image : nullptr, rows, stride, result) && sized;
  }
  free(rows);
  return ok;
}

}  // namespace

bool IsPng(const uint8_t *data, uint32_t size) { return size >= 8 && memcmp(data, SIGNATURE, 8) == 0; }

// The signature's CR, LF and 0x1A are there to show a text-mode transfer:
// after "PNG" (its first byte kept, or with the top bit cut) anything else
// than them is that damage.
bool IsDamagedPng(const uint8_t *data, uint32_t size) {
  return size >= 4 && (data[0] == 0x89 || data[0] == 0x09) && !memcmp(data + 1, "PNG", 3) && !IsPng(data, size);
}

ReadResult ReadPng(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image,
                   PngTransparency *transparency) {
  memset(transparency, 0, sizeof *transparency);
  ReadResult result = ReadStart(image, IsPng(data, size), "PNG");
  if (result.kind == READ_OK) Read(data, size, options, image, transparency, &result);
  return result;
}
