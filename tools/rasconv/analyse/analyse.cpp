#include "tools/rasconv/analyse/analyse.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "sunraster/format.h"
#include "sunraster/run_token.h"
#include "tools/rasconv/base/big_endian.h"

namespace {

struct DefectInfo {
  const char *name;
  const char *unit;
};

const DefectInfo DEFECTS[DEFECT_KINDS] = {
    {"not-sun-raster", nullptr}, {"short-header", nullptr},     {"high-bits-set", nullptr},
    {"unsupported-depth", nullptr}, {"no-pixels", nullptr},
    {"unknown-type", nullptr},   {"unknown-map-type", nullptr}, {"odd-map-length", nullptr},
    {"long-map", nullptr},       {"map-on-truecolor", nullptr}, {"index-beyond-map", "pixels"},
    {"truncated", "rows"},       {"trailing-data", "bytes"},    {"length-mismatch", nullptr},
    {"unpadded-rows", nullptr},  {"cut-off-escape", nullptr},   {"run-overflow", "bytes"},
    {"pad-last", nullptr},
};

const uint32_t MAX_MAP_ENTRIES = 256;

#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
void Report(Analysis *a, DefectKind kind, uint64_t count, const char *format, ...) {
  Defect *d = &a->defects[kind];
  if (!d->found) a->defectCount++;
  d->found = true;
  d->count = count;
  va_list args;
  va_start(args, format);
  vsnprintf(d->detail, sizeof d->detail, format, args);
  va_end(args);
}

unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }
const char *Plural(uint64_t n) { return n == 1 ? "" : "s"; }

// Counts the pixels whose index lies beyond the colour map, byte by byte of
// the image as the loader lays it out (`stride` bytes a row).  Two tables
// per byte value: one for bytes full of pixels, one for the last pixel byte
// of a row, which may hold fewer.
struct IndexScan {
  bool active;
  uint32_t stride;
  uint32_t lastByte;  // column of the last byte that holds pixels
  uint32_t column;
  uint64_t beyond;
  uint32_t highest;
  uint8_t fullBeyond[256], fullHighest[256];
  uint8_t lastBeyond[256], lastHighest[256];
};

void TableFor(uint32_t depth, uint32_t pixels, uint32_t entries, uint8_t *beyond, uint8_t *highest) {
  for (uint32_t v = 0; v < 256; v++) {
    const uint8_t byte = static_cast<uint8_t>(v);
    uint32_t count = 0, top = 0;
    for (uint32_t k = 0; k < pixels; k++) {
      uint32_t index = RowPixelIndex(&byte, static_cast<int32_t>(depth), static_cast<int32_t>(k));
      if (index >= entries) count++;
      if (index > top) top = index;
    }
    beyond[v] = static_cast<uint8_t>(count);
    highest[v] = static_cast<uint8_t>(top);
  }
}

void IndexScanStart(IndexScan *s, uint32_t depth, uint32_t width, uint32_t stride, uint32_t entries) {
  memset(s, 0, sizeof *s);
  if (depth > 8 || width == 0 || entries >= (1u << depth)) return;
  uint32_t perByte = 8 / depth;
  uint32_t unpadded = (width + perByte - 1) / perByte;
  s->active = true;
  s->stride = stride;
  s->lastByte = unpadded - 1;
  TableFor(depth, perByte, entries, s->fullBeyond, s->fullHighest);
  TableFor(depth, width - s->lastByte * perByte, entries, s->lastBeyond, s->lastHighest);
}

inline void IndexScanByte(IndexScan *s, uint8_t v) {
  if (s->column < s->lastByte) {
    s->beyond += s->fullBeyond[v];
    if (s->fullHighest[v] > s->highest) s->highest = s->fullHighest[v];
  } else if (s->column == s->lastByte) {
    s->beyond += s->lastBeyond[v];
    if (s->lastHighest[v] > s->highest) s->highest = s->lastHighest[v];
  }
  if (++s->column == s->stride) s->column = 0;
}

void IndexScanRun(IndexScan *s, uint8_t v, uint64_t n) {
  if (!s->active) return;
  for (uint64_t i = 0; i < n; i++) IndexScanByte(s, v);
}

void IndexScanBytes(IndexScan *s, const uint8_t *p, uint64_t n) {
  if (!s->active) return;
  for (uint64_t i = 0; i < n; i++) IndexScanByte(s, p[i]);
}

// ras_length as writers store it: accepted when it names any of these.
bool LengthAccepted(uint32_t length, const uint64_t *accepted, int count) {
  for (int i = 0; i < count; i++)
    if (accepted[i] == length) return true;
  return false;
}

// The "traditional" length some writers store: width × height × depth / 8,
// with no row padding, in 32-bit arithmetic.
uint32_t PlainLength(uint32_t width, uint32_t height, uint32_t depth) {
  uint64_t pixels = static_cast<uint64_t>(width) * height;
  uint64_t bytes = depth == 1 ? pixels / 8 : depth == 4 ? pixels / 2 : pixels * (depth / 8);
  return static_cast<uint32_t>(bytes);
}

struct Layout {
  uint32_t unpadded;  // row length without pad
  uint32_t padded;    // row length rounded up to even
};

// Standard rows, padded or not as the loader takes them.
void AnalyseRows(Analysis *a, const Layout &l, const uint8_t *data, uint64_t bytes, IndexScan *scan,
                 PadScan *pad, uint64_t *imageBytes) {
  const uint64_t h = a->height;
  bool unpadded = RowsUnpadded(bytes, a->height, l.unpadded);
  uint64_t stride = unpadded ? l.unpadded : l.padded;
  uint64_t expected = h * stride;
  *imageBytes = expected;
  if (unpadded && l.unpadded != l.padded && h > 0)
    Report(a, DEFECT_UNPADDED_ROWS, 0, "rows of %u byte%s stored without their pad byte",
           l.unpadded, Plural(l.unpadded));
  if (bytes < expected) {
    uint64_t missing = h - bytes / stride;
    Report(a, DEFECT_TRUNCATED, missing, "%llu of %llu rows missing (%llu bytes short)", U(missing),
           U(h), U(expected - bytes));
  } else if (bytes > expected) {
    Report(a, DEFECT_TRAILING_DATA, bytes - expected, "%llu byte%s after the image data",
           U(bytes - expected), Plural(bytes - expected));
  }
  if (scan->active) {
    scan->stride = static_cast<uint32_t>(stride);
    IndexScanBytes(scan, data, bytes < expected ? bytes : expected);
  }
  if (a->depth == 32) PadScanBytes(pad, data, bytes < expected ? bytes : expected);
}

// Byte-encoded data, token by token as the loader decodes it: output past
// the image is dropped, an escape cut off by the end yields nothing.
void AnalyseRuns(Analysis *a, const Layout &l, const uint8_t *data, uint64_t bytes, IndexScan *scan,
                 PadScan *pad, uint64_t *encodedImage) {
  const uint64_t h = a->height;
  const uint64_t image = h * l.padded;
  uint64_t out = 0, pos = 0, overflow = 0;
  uint32_t cut = 0;  // bytes of an escape cut off by the end of the data
  while (pos < bytes && out < image) {
    RunToken t = TokenAt(data + pos, static_cast<size_t>(bytes - pos));
    if (t.size == 0) {
      cut = static_cast<uint32_t>(bytes - pos);
      pos = bytes;
      break;
    }
    pos += t.size;
    uint64_t take = t.length < image - out ? t.length : image - out;
    IndexScanRun(scan, t.value, take);
    if (a->depth == 32) PadScanRun(pad, t.value, take);
    out += take;
    overflow += t.length - take;  // only the token that completes the image
  }
  *encodedImage = pos;
  if (overflow > 0)
    Report(a, DEFECT_RUN_OVERFLOW, overflow, "a run reaches %llu byte%s past the end of the image",
           U(overflow), Plural(overflow));
  if (pos < bytes)
    Report(a, DEFECT_TRAILING_DATA, bytes - pos, "%llu byte%s after the image data", U(bytes - pos),
           Plural(bytes - pos));
  if (cut > 0)
    Report(a, DEFECT_CUT_OFF_ESCAPE, 0, "the data ends inside a run token (0x80%s)",
           cut == 1 ? " as the last byte" : " and a count as the last two bytes");
  if (out < image) {
    if (cut == 0 && l.unpadded != l.padded && RowsUnpadded(out, a->height, l.unpadded)) {
      Report(a, DEFECT_UNPADDED_ROWS, 0,
             "the data decodes to %llu rows of %u byte%s, without the pad byte the loader expects",
             U(h), l.unpadded, Plural(l.unpadded));
    } else {
      uint64_t missing = h - out / l.padded;
      Report(a, DEFECT_TRUNCATED, missing, "%llu of %llu rows missing (%llu bytes short)",
             U(missing), U(h), U(image - out));
    }
  }
}

// The fields the loader reads by their low 16 bits, where readers of all 32
// bits see another value when the high half is set.
struct LowField {
  int offset;
  const char *name;
};
const LowField LOW_FIELDS[] = {{4, "ras_width"},  {8, "ras_height"},   {12, "ras_depth"},
                               {20, "ras_type"},  {24, "ras_maptype"}, {28, "ras_maplength"}};

void ReportHighBits(Analysis *a, const uint8_t *header) {
  char detail[sizeof a->defects[0].detail];
  size_t used = 0;
  for (const LowField &f : LOW_FIELDS) {
    if ((header[f.offset] == 0 && header[f.offset + 1] == 0) || used >= sizeof detail) continue;
    int n = snprintf(detail + used, sizeof detail - used, "%s%s: %u to sunras.dll, %u to other readers",
                     used ? "; " : "", f.name, HeaderLow16(header, f.offset), Big32(header + f.offset));
    if (n > 0) used += static_cast<size_t>(n);
  }
  if (used) Report(a, DEFECT_HIGH_BITS_SET, 0, "%s", detail);
}

// The magic number and the header: false when the file ends there.
bool AnalyseHeader(const uint8_t *file, uint32_t size, Analysis *a) {
  uint32_t magicBytes = size < 4 ? size : 4;
  if (size == 0 || memcmp(file, RAS_MAGIC, magicBytes) != 0) {
    if (size >= 4)
      Report(a, DEFECT_NOT_SUN_RASTER, 0, "magic number %02x %02x %02x %02x, not 59 a6 6a 95",
             file[0], file[1], file[2], file[3]);
    else
      Report(a, DEFECT_NOT_SUN_RASTER, 0, "file of %u byte%s", size, Plural(size));
    return false;
  }
  if (size < RAS_HEADER_SIZE) {
    Report(a, DEFECT_SHORT_HEADER, 0, "file of %u byte%s; the header alone takes %d", size,
           Plural(size), RAS_HEADER_SIZE);
    return false;
  }
  a->width = HeaderLow16(file, 4);
  a->height = HeaderLow16(file, 8);
  a->depth = HeaderLow16(file, 12);
  a->length = Big32(file + 16);
  a->type = HeaderLow16(file, 20);
  a->mapType = HeaderLow16(file, 24);
  a->mapLength = HeaderLow16(file, 28);
  ReportHighBits(a, file);
  if (a->width == 0 || a->height == 0)
    Report(a, DEFECT_NO_PIXELS, 0, "an image of %u x %u pixels", a->width, a->height);
  return true;
}

// The type and map fields, each on its own.
void AnalyseFields(Analysis *a) {
  if (a->type > RT_FORMAT_IFF)
    Report(a, DEFECT_UNKNOWN_TYPE, 0, "type %u, read as standard rows", a->type);
  if (a->mapType > RMT_RAW)
    Report(a, DEFECT_UNKNOWN_MAP_TYPE, 0, "map type %u; its %u bytes are skipped", a->mapType,
           a->mapLength);
  const bool equalRgb = a->mapType == RMT_EQUAL_RGB;
  if (equalRgb && a->mapLength % 3 != 0)
    Report(a, DEFECT_ODD_MAP_LENGTH, 0, "map length %u is not a multiple of 3", a->mapLength);
  if (equalRgb && a->mapLength / 3 > MAX_MAP_ENTRIES)
    Report(a, DEFECT_LONG_MAP, 0, "map of %u entries; only the first %u are used", a->mapLength / 3,
           MAX_MAP_ENTRIES);
  if (a->depth > 8 && a->mapLength > 0)
    Report(a, DEFECT_MAP_ON_TRUECOLOR, 0, "%u-bit file with a map of %u bytes", a->depth,
           a->mapLength);
}

// The image data after the map, with the row layout of the file's depth.
void AnalyseData(const uint8_t *file, uint32_t size, const Layout &l, Analysis *a) {
  const uint64_t dataStart = RAS_HEADER_SIZE + static_cast<uint64_t>(a->mapLength);
  const uint64_t h = a->height;
  if (size < dataStart) {
    a->mapCutOff = true;
    Report(a, DEFECT_TRUNCATED, h,
           "colour map cut off (%llu of %u bytes); all %llu rows missing",
           U(size - RAS_HEADER_SIZE), a->mapLength, U(h));
    return;
  }
  const uint8_t *data = file + dataStart;
  const uint64_t bytes = size - dataStart;

  // The palette a decoder shows: the map's entries, or (no usable map) a
  // full one made up for the depth.
  const bool equalRgb = a->mapType == RMT_EQUAL_RGB;
  uint32_t entries = equalRgb && a->mapLength >= 3 ? a->mapLength / 3 : MAX_MAP_ENTRIES;
  if (entries > MAX_MAP_ENTRIES) entries = MAX_MAP_ENTRIES;
  IndexScan scan;  // standard rows get the stride they are found to have
  IndexScanStart(&scan, a->depth, a->width, l.padded, entries);

  PadScan pad;  // 32-bit rows have no pad of their own: the data is pixels alone
  PadScanStart(&pad);
  uint64_t stored = 0;  // the image data as stored (encoded for byte-encoded files)
  if (a->type == RT_BYTE_ENCODED) AnalyseRuns(a, l, data, bytes, &scan, &pad, &stored);
  else AnalyseRows(a, l, data, bytes, &scan, &pad, &stored);
  a->padLastByData = a->depth == 32 && PadScanLast(&pad);

  if (scan.beyond > 0)
    Report(a, DEFECT_INDEX_BEYOND_MAP, scan.beyond,
           "%llu pixel%s with an index beyond the map's %u entr%s (highest index %u)",
           U(scan.beyond), Plural(scan.beyond), entries, entries == 1 ? "y" : "ies", scan.highest);

  if (a->length == 0 && a->type == RT_OLD) return;  // customary for the oldest type
  const uint64_t plain = PlainLength(a->width, a->height, a->depth);
  const uint64_t rle[] = {stored, bytes, h * l.padded, h * l.unpadded, plain};
  const uint64_t rows[] = {stored, h * l.padded, h * l.unpadded, plain};
  bool ok = a->type == RT_BYTE_ENCODED ? LengthAccepted(a->length, rle, 5)
                                       : LengthAccepted(a->length, rows, 4);
  if (!ok)
    Report(a, DEFECT_LENGTH_MISMATCH, 0,
           "ras_length %u; the image data takes %llu bytes as stored, %llu unpadded", a->length,
           U(stored), U(h * l.unpadded));
}

}  // namespace

void AnalysisTakePad(Analysis *a, PadChoice choice) {
  if (a->depth != 32 || a->width == 0 || a->height == 0) return;
  a->padLast = PadLastChosen(choice, a->padLastByData);
  Defect *d = &a->defects[DEFECT_PAD_LAST];
  if (d->found && !a->padLast) {
    memset(d, 0, sizeof *d);
    a->defectCount--;
  }
  if (!a->padLast) return;
  char note[sizeof d->detail];
  PadNote(note, sizeof note, true, a->type == RT_FORMAT_RGB, choice != PAD_BY_DATA);
  Report(a, DEFECT_PAD_LAST, 0, "%s", note);
}

const char *DefectName(DefectKind kind) {
  return kind >= 0 && kind < DEFECT_KINDS ? DEFECTS[kind].name : "unknown";
}

const char *DefectCountUnit(DefectKind kind) {
  return kind >= 0 && kind < DEFECT_KINDS ? DEFECTS[kind].unit : nullptr;
}

void AnalyseRaster(const uint8_t *file, uint32_t size, Analysis *a) {
  memset(a, 0, sizeof *a);
  if (!AnalyseHeader(file, size, a)) return;
  AnalyseFields(a);
  Layout l;
  if (!UnpaddedRowLength(static_cast<int32_t>(a->depth), static_cast<int32_t>(a->width),
                         &l.unpadded) ||
      !PadToEven(l.unpadded, &l.padded)) {
    Report(a, DEFECT_UNSUPPORTED_DEPTH, 0, "%u bits per pixel; readable depths are 1, 4, 8, 24, 32",
           a->depth);
    return;
  }
  if (a->width == 0 || a->height == 0) return;  // nothing to load: the data's defects do not matter
  AnalyseData(file, size, l, a);
  AnalysisTakePad(a, PAD_BY_DATA);
}
