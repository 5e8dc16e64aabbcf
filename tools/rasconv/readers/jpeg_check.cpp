#include "tools/rasconv/readers/jpeg_check.h"

#include <stdlib.h>
#include <string.h>

namespace {

uint32_t Big16(const uint8_t *p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }

// One Huffman table: codes of each length (canonical order) and symbols.
struct Table {
  bool defined;
  uint8_t counts[17];   // codes of length 1 .. 16
  uint8_t symbols[256];
  uint16_t fast[256];   // codes up to 8 bits: length << 8 | symbol, 0 when longer
};

struct Component {
  uint32_t id, h, v;
  uint32_t across, down;  // blocks of the component alone
  // The precision each coefficient (zigzag order) has reached: the Al of
  // its last scan, 0 when complete, NOT_CODED before any scan.
  uint8_t precision[64];
  // Progressive: one bit per coefficient of each block, set once it is
  // nonzero; the refinement scans' codes depend on it.
  uint64_t *nonzero;
};

const uint8_t NOT_CODED = 0xFF;

struct Frame {
  bool seen, progressive;
  uint32_t width, height, hmax, vmax, count;
  Component components[4];
  Table tables[2][4];  // DC, AC
  uint32_t restart;    // MCUs an interval, 0 without restarts
  uint32_t scans;
};

bool BuildTable(const uint8_t *p, uint32_t length, uint32_t *used, Frame *f, ReadResult *result) {
  if (length < 17) return ReadFail(result, READ_CORRUPT, "corrupt: DHT segment");
  uint32_t cls = p[0] >> 4, id = p[0] & 15, total = 0;
  for (int i = 1; i <= 16; i++) total += p[i];
  if (cls > 1 || id > 3 || total > 256 || length < 17 + total)
    return ReadFail(result, READ_CORRUPT, "corrupt: DHT segment");
  Table *t = &f->tables[cls][id];
  memset(t, 0, sizeof *t);
  t->defined = true;
  memcpy(t->counts + 1, p + 1, 16);
  memcpy(t->symbols, p + 17, total);
  uint32_t code = 0, k = 0;
  for (uint32_t len = 1; len <= 16; code <<= 1, len++) {
    for (uint32_t i = 0; i < t->counts[len]; i++, code++, k++) {
      if (code >= (1u << len)) return ReadFail(result, READ_CORRUPT, "corrupt: DHT code lengths");
      if (len <= 8)
        for (uint32_t low = 0; low < (1u << (8 - len)); low++)
          t->fast[code << (8 - len) | low] = static_cast<uint16_t>(len << 8 | t->symbols[k]);
    }
  }
  *used = 17 + total;
  return true;
}

uint32_t Ceil(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

const char *Unsupported(uint32_t marker) {
  switch (marker) {
    case 0xC3: return "lossless";
    case 0xC5: case 0xC6: case 0xC7: return "hierarchical";
    case 0xC9: case 0xCA: case 0xCC: return "arithmetic coding";
    case 0xCB: return "lossless arithmetic coding";
    case 0xCD: case 0xCE: case 0xCF: return "hierarchical arithmetic coding";
    default: return nullptr;
  }
}

bool TakeFrame(uint32_t marker, const uint8_t *p, uint32_t length, Frame *f, const ReadOptions *options,
               uint32_t size, ReadResult *result) {
  if (f->seen) return ReadFail(result, READ_CORRUPT, "corrupt: second frame header");
  if (length < 6 || length < 6 + 3u * p[5]) return ReadFail(result, READ_CORRUPT, "corrupt: SOF segment");
  if (p[0] != 8) return ReadFail(result, READ_UNSUPPORTED, "unsupported JPEG: %u-bit samples", p[0]);
  f->seen = true;
  f->progressive = marker == 0xC2;
  f->height = Big16(p + 1);
  f->width = Big16(p + 3);
  f->count = p[5];
  if (f->height == 0) return ReadFail(result, READ_UNSUPPORTED, "unsupported JPEG: height given after the scan (DNL)");
  if (f->count != 1 && f->count != 3 && f->count != 4)
    return ReadFail(result, READ_UNSUPPORTED, "unsupported JPEG: %u components", f->count);
  for (uint32_t i = 0; i < f->count; i++) {
    Component *c = &f->components[i];
    c->id = p[6 + 3 * i];
    c->h = p[7 + 3 * i] >> 4;
    c->v = p[7 + 3 * i] & 15;
    if (c->h < 1 || c->h > 4 || c->v < 1 || c->v > 4)
      return ReadFail(result, READ_CORRUPT, "corrupt: sampling factors of component %u", i + 1);
    if (c->h > f->hmax) f->hmax = c->h;
    if (c->v > f->vmax) f->vmax = c->v;
    memset(c->precision, NOT_CODED, sizeof c->precision);
  }
  if (!ReadCheckSize(result, options, f->width, f->height, size, READ_RATIO_JPEG)) return false;
  for (uint32_t i = 0; i < f->count; i++) {
    Component *c = &f->components[i];
    c->across = Ceil(Ceil(f->width * c->h, f->hmax), 8);
    c->down = Ceil(Ceil(f->height * c->v, f->vmax), 8);
    if (!f->progressive) continue;
    c->nonzero = static_cast<uint64_t *>(calloc(static_cast<size_t>(c->across) * c->down, sizeof *c->nonzero));
    if (!c->nonzero) return ReadFail(result, READ_NO_MEMORY, "out of memory (%u x %u blocks)", c->across, c->down);
  }
  return true;
}

// Entropy-coded bits, most significant first; stuffed zero bytes dropped.
// The reader stops at any marker: bits past it are not data.
struct Bits {
  const uint8_t *at, *end;
  uint32_t buffer;  // left-aligned
  uint32_t count;   // bits of data in buffer
};

void Refill(Bits *b) {
  while (b->count <= 24 && b->at < b->end) {
    uint8_t c = *b->at;
    if (c == 0xFF) {
      if (b->end - b->at < 2 || b->at[1] != 0) return;  // a marker, or the file's end
      b->at++;
    }
    b->at++;
    b->buffer |= static_cast<uint32_t>(c) << (24 - b->count);
    b->count += 8;
  }
}

bool Take(Bits *b, uint32_t n, uint32_t *value) {
  Refill(b);
  if (n > b->count) return false;
  *value = n ? b->buffer >> (32 - n) : 0;
  b->buffer = n == 32 ? 0 : b->buffer << n;
  b->count -= n;
  return true;
}

// A symbol; false when the data ends first or holds no such code (*bad).
bool Decode(Bits *b, const Table &t, uint32_t *symbol, bool *bad) {
  Refill(b);
  uint32_t ignored;
  if (uint16_t fast = t.fast[b->buffer >> 24]) {
    *symbol = fast & 0xFF;
    return Take(b, fast >> 8, &ignored);
  }
  // Longer codes: the first code and the first symbol of each length.
  uint32_t first = 0, k = 0;
  for (uint32_t len = 1; len <= 8; len++) first = (first + t.counts[len]) << 1, k += t.counts[len];
  for (uint32_t len = 9; len <= 16; len++) {
    uint32_t code = b->buffer >> (32 - len);
    if (code - first < t.counts[len]) {
      *symbol = t.symbols[k + code - first];
      return Take(b, len, &ignored);
    }
    k += t.counts[len];
    first = (first + t.counts[len]) << 1;
  }
  *bad = b->count >= 16;  // fewer bits: the data ended inside the code
  return false;
}

struct Scan {
  uint32_t count, ss, se, ah, al;
  Component *components[4];
  uint32_t dc[4], ac[4];
  uint32_t eobrun;
};

// The codes of one block; false when the data ends first or is invalid.
// `nonzero` (progressive AC scans) gathers the coefficients coded nonzero.
bool WalkBlock(Bits *b, const Frame &f, Scan *s, uint32_t i, uint64_t *nonzero, bool *bad) {
  uint32_t v, bits, from = s->ss;
  if (from == 0) {  // DC: a first scan codes a difference, a refinement one bit
    if (s->ah) return Take(b, 1, &v);
    if (!Decode(b, f.tables[0][s->dc[i]], &v, bad)) return false;
    if (v > 11) return !(*bad = true);
    if (!Take(b, v, &bits)) return false;
    if (f.progressive) return true;
    from = 1;  // a sequential block goes on with its AC codes
  }
  if (s->eobrun) return s->eobrun--, true;
  for (uint32_t k = from; k <= s->se; k++) {
    if (!Decode(b, f.tables[1][s->ac[i]], &v, bad)) return false;
    uint32_t run = v >> 4, size = v & 15;
    if (size == 0) {
      if (run == 15) {
        k += 15;
        continue;
      }
      if (!f.progressive) break;  // end of block
      if (!Take(b, run, &bits)) return false;
      if (run) s->eobrun = (1u << run) - 1 + bits;  // this block and as many after it
      break;
    }
    k += run;
    if (k > s->se) return !(*bad = true);
    if (!Take(b, size, &bits)) return false;
    if (nonzero) *nonzero |= 1ull << k;
  }
  return true;
}

// A refinement scan of progressive AC coefficients: a correction bit for
// every coefficient already nonzero that it passes, new ones coded as in a
// first scan but of one bit.
bool RefineBlock(Bits *b, const Frame &f, Scan *s, uint32_t i, uint64_t *nonzero, bool *bad) {
  uint32_t k = s->ss, v, bit;
  for (; !s->eobrun && k <= s->se; k++) {
    if (!Decode(b, f.tables[1][s->ac[i]], &v, bad)) return false;
    uint32_t run = v >> 4, size = v & 15;
    if (size) {
      if (size != 1) return !(*bad = true);
      if (!Take(b, 1, &bit)) return false;
    } else if (run != 15) {
      if (!Take(b, run, &bit)) return false;
      s->eobrun = (1u << run) + bit;  // this block's rest and whole blocks after it
      break;
    }
    for (; k <= s->se; k++) {  // `run` zero coefficients skipped, nonzero ones corrected
      if (*nonzero >> k & 1) {
        if (!Take(b, 1, &bit)) return false;
      } else if (run-- == 0) {
        break;
      }
    }
    if (size) {
      if (k > s->se) return !(*bad = true);
      *nonzero |= 1ull << k;
    }
  }
  if (!s->eobrun) return true;
  for (; k <= s->se; k++)
    if (*nonzero >> k & 1 && !Take(b, 1, &bit)) return false;
  s->eobrun--;
  return true;
}

// Steps to the next marker that is not a restart; false at the file's end.
bool SkipToMarker(const uint8_t **at, const uint8_t *end) {
  for (const uint8_t *p = *at; end - p >= 2; p++) {
    if (p[0] == 0xFF && p[1] != 0 && p[1] != 0xFF && (p[1] < 0xD0 || p[1] > 0xD7)) {
      *at = p;
      return true;
    }
  }
  return false;
}

// Walks every MCU of a scan; *at moves past its data.
bool WalkScan(const uint8_t **at, const uint8_t *end, const Frame &f, Scan *s, ReadResult *result) {
  bool single = s->count == 1;
  Component *c0 = s->components[0];
  uint32_t mcus = single ? c0->across * c0->down : Ceil(f.width, 8 * f.hmax) * Ceil(f.height, 8 * f.vmax);
  uint32_t number = f.scans;
  bool ac = f.progressive && s->ss > 0, refine = ac && s->ah > 0;
  Bits b = {*at, end, 0, 0};
  bool bad = false;
  for (uint32_t m = 0; m < mcus; m++) {
    if (f.restart && m && m % f.restart == 0) {  // a restart marker, byte-aligned, then fresh codes
      if (b.end - b.at < 2 || b.at[0] != 0xFF || b.at[1] != 0xD0 + (m / f.restart - 1) % 8)
        return ReadFail(result, READ_TRUNCATED, "truncated: scan %u ends after %u of %u MCUs", number, m, mcus);
      b.at += 2;
      b.buffer = b.count = 0;
      s->eobrun = 0;
    }
    for (uint32_t i = 0; i < s->count; i++) {
      uint32_t blocks = single ? 1 : s->components[i]->h * s->components[i]->v;
      uint64_t *nonzero = ac ? &c0->nonzero[m] : nullptr;
      for (uint32_t k = 0; k < blocks; k++)
        if (!(refine ? RefineBlock(&b, f, s, i, nonzero, &bad) : WalkBlock(&b, f, s, i, nonzero, &bad))) {
          if (bad) return ReadFail(result, READ_CORRUPT, "corrupt: Huffman data of scan %u", number);
          return ReadFail(result, READ_TRUNCATED, "truncated: scan %u ends after %u of %u MCUs", number, m, mcus);
        }
    }
  }
  *at = b.at;
  if (!SkipToMarker(at, end)) return ReadFail(result, READ_TRUNCATED, "truncated: file ends in scan %u", number);
  return true;
}

bool TakeScan(const uint8_t *p, uint32_t length, Frame *f, Scan *s, ReadResult *result) {
  if (!f->seen) return ReadFail(result, READ_CORRUPT, "corrupt: scan before the frame header");
  memset(s, 0, sizeof *s);
  s->count = length ? p[0] : 0;
  if (s->count < 1 || s->count > 4 || length != 4 + 2 * s->count)
    return ReadFail(result, READ_CORRUPT, "corrupt: SOS segment");
  for (uint32_t i = 0; i < s->count; i++) {
    for (uint32_t j = 0; j < f->count && !s->components[i]; j++)
      if (f->components[j].id == p[1 + 2 * i]) s->components[i] = &f->components[j];
    s->dc[i] = p[2 + 2 * i] >> 4;
    s->ac[i] = p[2 + 2 * i] & 15;
    if (!s->components[i] || s->dc[i] > 3 || s->ac[i] > 3)
      return ReadFail(result, READ_CORRUPT, "corrupt: SOS segment");
  }
  const uint8_t *q = p + 1 + 2 * s->count;
  s->ss = q[0];
  s->se = q[1];
  s->ah = q[2] >> 4;
  s->al = q[2] & 15;
  if (!f->progressive) s->ss = 0, s->se = 63;
  if (s->ss > s->se || s->se > 63 || (s->ss > 0 && s->count != 1) || (s->ss == 0 && s->se != 0 && f->progressive))
    return ReadFail(result, READ_CORRUPT, "corrupt: SOS spectral selection");
  if (!f->progressive) s->ah = s->al = 0;
  bool dcCoded = s->ss == 0 && s->ah == 0, acCoded = !f->progressive || s->ss > 0;
  for (uint32_t i = 0; i < s->count; i++) {
    if ((dcCoded && !f->tables[0][s->dc[i]].defined) || (acCoded && !f->tables[1][s->ac[i]].defined))
      return ReadFail(result, READ_CORRUPT, "corrupt: scan %u uses an undefined Huffman table", f->scans + 1);
    for (uint32_t k = s->ss; k <= s->se; k++) s->components[i]->precision[k] = static_cast<uint8_t>(s->al);
  }
  f->scans++;
  return true;
}

// One marker segment; *at is past it on return.
bool TakeSegment(uint32_t marker, const uint8_t *p, uint32_t length, Frame *f, const ReadOptions *options,
                 uint32_t size, ReadResult *result) {
  if (const char *form = Unsupported(marker)) return ReadFail(result, READ_UNSUPPORTED, "unsupported JPEG: %s", form);
  if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) return TakeFrame(marker, p, length, f, options, size, result);
  if (marker == 0xC4) {
    for (uint32_t used = 0; length; p += used, length -= used)
      if (!BuildTable(p, length, &used, f, result)) return false;
    return true;
  }
  if (marker == 0xDD) {
    if (length < 2) return ReadFail(result, READ_CORRUPT, "corrupt: DRI segment");
    f->restart = Big16(p);
  }
  return true;
}

}  // namespace

bool IsJpeg(const uint8_t *data, uint32_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {

// Every component brought to full precision in every coefficient.
bool Complete(const Frame &f, ReadResult *result) {
  for (uint32_t i = 0; i < f.count; i++) {
    const uint8_t *precision = f.components[i].precision;
    if (precision[0] == NOT_CODED)
      return ReadFail(result, READ_TRUNCATED, "truncated: component %u has no %s", i + 1,
                      f.progressive ? "first DC scan" : "scan");
    for (uint32_t k = 1; k < 64; k++)
      if (precision[k])
        return ReadFail(result, READ_TRUNCATED, "truncated: the scans of component %u end before coefficient %u is complete",
                        i + 1, k);
  }
  return true;
}

bool Walk(const uint8_t *data, uint32_t size, const ReadOptions *options, Frame &f, ReadResult *result) {
  const uint8_t *at = data + 2, *end = data + size;
  for (;;) {
    while (at < end && *at == 0xFF && end - at >= 2 && at[1] == 0xFF) at++;  // fill bytes
    if (end - at < 2) return ReadFail(result, READ_TRUNCATED, "truncated: no EOI marker");
    if (at[0] != 0xFF) return ReadFail(result, READ_CORRUPT, "corrupt: no marker at byte %u", static_cast<uint32_t>(at - data));
    uint32_t marker = at[1];
    at += 2;
    if (marker == 0xD9) break;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // stray restart, TEM: no length
    if (marker == 0) return ReadFail(result, READ_CORRUPT, "corrupt: no marker at byte %u", static_cast<uint32_t>(at - 2 - data));
    if (marker == 0xD8) return ReadFail(result, READ_CORRUPT, "corrupt: second SOI marker");
    if (end - at < 2 || Big16(at) < 2 || static_cast<uint32_t>(end - at) < Big16(at))
      return ReadFail(result, READ_TRUNCATED, "truncated: file ends in the segment of marker %02X", marker);
    uint32_t length = Big16(at) - 2;
    const uint8_t *body = at + 2;
    at = body + length;
    if (marker == 0xDA) {
      Scan s;
      if (!TakeScan(body, length, &f, &s, result) || !WalkScan(&at, end, f, &s, result)) return false;
    } else if (!TakeSegment(marker, body, length, &f, options, size, result)) {
      return false;
    }
  }
  if (!f.seen || !f.scans) return ReadFail(result, READ_CORRUPT, "corrupt: no %s", f.seen ? "scan" : "frame header");
  return Complete(f, result);
}

}  // namespace

ReadResult CheckJpeg(const uint8_t *data, uint32_t size, const ReadOptions *options) {
  ReadResult result;
  memset(&result, 0, sizeof result);
  if (!IsJpeg(data, size)) {
    ReadFail(&result, READ_NOT_THIS_FORMAT, "not a JPEG file");
    return result;
  }
  Frame f;
  memset(&f, 0, sizeof f);
  Walk(data, size, options, f, &result);
  for (Component &c : f.components) free(c.nonzero);
  return result;
}
