// The save path, through a host whose conversion follows the input.  Seven
// option bytes come first, then the pixel bytes that convertRow hands out:
//   0  depth (bits 0-3, a table with invalid ones), format 288 (bit 4),
//      the source bitmap's rowOrder (bits 5-6)
//   1  converted width (mostly 1 to 240; extremes)
//   2  converted height (mostly 1 to 64; extremes)
//   3  converted colorCount (mostly 0 to 223; 256, too many, negative)
//   4  convertBegin's result (bits 0-2), a source height one more than the
//      converted one (bit 3), a null out-value (bits 4-5), flag bits that
//      convertBegin flips (bit 6)
//   5  faults: an allocation, the open, a short or failed write, a failing
//      convertRow
//   6  bit 0: the pixel bytes are (count, value) pairs, for long runs
// A saved file is read back by the format's rules and must hold exactly
// the header, the map and the rows the host converted, top row first.
#include <string.h>

#include <memory>
#include <vector>

#include "boundary/host.h"
#include "fuzz/check.h"
#include "fuzz/native_host.h"
#include "fuzz/paths.h"
#include "testkit/requests.h"
#include "testkit/tokens.h"
#include "fuzz/targets.h"
#include "sunraster/format.h"
#include "sunraster/save.h"

namespace {

std::vector<uint8_t> trace;  // the result, the file written

// The full limits; fuzzing keeps below them (fuzz/check.h).
const uint32_t ALLOCATION_LIMIT = 2u << 20;
const uint64_t ROW_BYTES_BUDGET = 512u << 10;
const int32_t BUDGET_STOP = 0x5EED;
const uint32_t BLOCK = 32768;
const size_t EXPANDED_LIMIT = 1u << 16;

const int32_t DEPTHS[16] = {1, 4, 8, 24, 32, 1, 4, 8, 24, 32, 8, 8, 16, 0, 2, -1};
const int32_t ROW_ORDERS[4] = {1, 4, 0, 4};
const int32_t ODD_SIZES[16] = {0,     -1,    65535, 65536, 0x7FFFFFFF, INT32_MIN, 1000, 4000,
                               16384, 32767, 2,     3,     300,   1,          2047,      -65535};
const int32_t ODD_COLORS[16] = {256, 257, 1000, -1, 0x7FFFFFFF, INT32_MIN, 10912, 10913,
                                2,   16,  255,  1,  0,  256,        128,       4};
const int32_t BEGIN_RESULTS[8] = {1, 1, 1, 1, 2, 0, -3, 0x7FFFFFFF};
const int32_t ROW_FAILURES[4] = {0, -5, 2, 0x7FFFFFFF};

struct Save {
  SaveRequest *request;
  HostBitmap source, converted;
  int32_t depth;
  uint32_t stride;    // of a converted row, 0 when it cannot be computed
  bool strideKnown;
  std::vector<uint8_t> pixels;
  // Not cleared: a block of a wide row then costs no more than its first page.
  std::unique_ptr<uint8_t[]> rowBuffer;
  std::vector<uint8_t> palette;
  int32_t beginResult;
  bool giveConverted, giveRowBuffer, givePalette;
  int32_t flagsXor;
  int failRowAt;      // that convertRow call (from 1) fails
  int32_t failRowResult;
  // What happened.
  int begins, ends, rowCalls;
  uint64_t eventsAtEnd;
  uint64_t rowBytes, rowBudget;
  bool stopped;
  int stopCall;       // the convertRow call that stopped the save
  std::vector<int32_t> rowsAsked;
  std::vector<uint8_t> rowsGiven;  // the bytes of the rows, in the order asked
};
Save *current;

// The bytes convertRow writes for a row: a window of the pixel bytes, which
// wraps round to their start.
void RowBytes(const Save &s, int32_t row, uint8_t *out) {
  size_t n = s.pixels.size();
  if (n == 0) {
    memset(out, 0, s.stride);
    return;
  }
  size_t at = (size_t)(((uint64_t)(uint32_t)row * s.stride) % n);
  for (uint32_t done = 0; done < s.stride; at = 0) {
    size_t take = n - at < s.stride - done ? n - at : s.stride - done;
    memcpy(out + done, s.pixels.data() + at, take);
    done += (uint32_t)take;
  }
}

int32_t SUNRAS_CALL Begin(HostBitmap *source, HostBitmap **converted, int32_t bitsPerPixel,
                          int32_t *flags, uint8_t **rowBuffer, int32_t rowCount, uint32_t arg1,
                          uint32_t arg2, uint8_t **paletteBlock) {
  Save &s = *current;
  s.begins++;
  FUZZ_CHECK(s.begins == 1 && s.ends == 0);
  FUZZ_CHECK(source == &s.source && bitsPerPixel == s.depth && rowCount == 1);
  FUZZ_CHECK(arg1 == s.request->convertArg1 && arg2 == s.request->convertArg2);
  FUZZ_CHECK(*flags == (0x4000 | (s.depth > 8 ? SAVE_FLAG_HIGH_DEPTH : 0)));
  FUZZ_CHECK(NativeHost::Events() == 0);  // nothing before the conversion starts
  *flags ^= s.flagsXor;
  *converted = s.giveConverted ? &s.converted : nullptr;
  *rowBuffer = s.giveRowBuffer ? s.rowBuffer.get() : nullptr;
  *paletteBlock = s.givePalette ? s.palette.data() : nullptr;
  return s.beginResult;
}

int32_t SUNRAS_CALL End(HostBitmap *source, HostBitmap **converted, int32_t *flags,
                        uint8_t **rowBuffer, uint8_t **paletteBlock) {
  Save &s = *current;
  s.ends++;
  FUZZ_CHECK(s.begins == 1 && s.ends == 1);
  FUZZ_CHECK(source == &s.source);
  FUZZ_CHECK(converted && flags && rowBuffer && paletteBlock);
  // Everything of ours is back and the file closed before the conversion goes.
  CheckClean("the save's clean-up, at convertEnd");
  s.eventsAtEnd = NativeHost::Events();
  return 1;
}

int32_t SUNRAS_CALL Row(HostBitmap *source, HostBitmap *converted, uint8_t *destination,
                        int32_t rowIndex, int32_t rowCount, int32_t flags, uint32_t arg1, uint32_t arg2,
                        uint8_t *paletteBlock) {
  Save &s = *current;
  s.rowCalls++;
  FUZZ_CHECK(s.begins == 1 && s.ends == 0 && !s.stopped);
  FUZZ_CHECK(source == &s.source && converted == &s.converted && rowCount == 1);
  FUZZ_CHECK(flags == s.request->flags && arg1 == s.request->convertArg1 && arg2 == s.request->convertArg2);
  FUZZ_CHECK(paletteBlock == (s.givePalette ? s.palette.data() : nullptr));
  FUZZ_CHECK(s.strideKnown);  // rows are asked only of a width that has a row length
  FUZZ_CHECK(rowIndex >= 0 && rowIndex < s.source.height);
  s.rowsAsked.push_back(rowIndex);
  if (s.rowCalls == s.failRowAt) {
    s.stopped = true;
    s.stopCall = s.rowCalls;
    return s.failRowResult;
  }
  s.rowBytes += s.stride + 32;
  if (s.rowBytes > s.rowBudget) {
    s.stopped = true;
    s.stopCall = s.rowCalls;
    return BUDGET_STOP;
  }
  RowBytes(s, rowIndex, destination);  // exactly one row: ASan guards the destination
  s.rowsGiven.insert(s.rowsGiven.end(), destination, destination + s.stride);
  return 1;
}

int32_t Pick(uint8_t b, int32_t usual, const int32_t *odd) { return b < 0xF0 ? usual : odd[b & 15]; }

void SetFaults(uint8_t sel, Save *s) {
  NativeHost::Faults &f = NativeHost::IoFaults();
  int low = sel & 15;
  switch (sel >> 4) {
    case 8: case 9: case 10: case 11: NativeHost::FailAllocation((sel >> 4) - 7); break;
    case 12: f.failOpen = true; break;
    case 13: f.shortWriteAt = 1 + low; break;
    case 14: f.failWriteAt = 1 + low; break;
    case 15:
      s->failRowAt = 1 + (low & 3) * 3;
      s->failRowResult = ROW_FAILURES[low >> 2];
      break;
    default: break;
  }
}

// The saved file, read back: header, map, then the rows as the host gave them.
void CheckFile(const Save &s, bool encoded) {
  const NativeHost::Bytes *file = NativeHost::GetFile("out.ras");
  FUZZ_CHECK(file != nullptr && file->size() >= RAS_HEADER_SIZE);
  const uint8_t *f = file->data();
  const uint32_t width = (uint32_t)s.converted.width, height = (uint32_t)s.converted.height;
  FUZZ_CHECK(memcmp(f, RAS_MAGIC, 4) == 0);
  FUZZ_CHECK(Big32(f + 4) == width && Big32(f + 8) == height && Big32(f + 12) == (uint32_t)s.depth);
  FUZZ_CHECK(Big32(f + 20) == (encoded ? 2u : 1u));
  uint32_t colors = s.depth <= 8 ? (uint32_t)s.converted.colorCount : 0;
  FUZZ_CHECK(Big32(f + 24) == (colors ? 1u : 0u) && Big32(f + 28) == 3 * colors);  // no colours, no map
  FUZZ_CHECK(file->size() >= RAS_HEADER_SIZE + 3 * colors);
  for (uint32_t i = 0; i < colors; i++) {
    const uint8_t *e = s.palette.data() + 8 + 4 * i;
    FUZZ_CHECK(f[32 + i] == e[2] && f[32 + colors + i] == e[1] && f[32 + 2 * colors + i] == e[0]);
  }
  const std::vector<uint8_t> &image = s.rowsGiven;
  FUZZ_CHECK(image.size() == (size_t)s.stride * height);
  const uint8_t *data = f + RAS_HEADER_SIZE + 3 * colors;
  size_t dataSize = file->size() - RAS_HEADER_SIZE - 3 * colors;
  if (encoded) {
    std::vector<uint8_t> decoded;
    FUZZ_CHECK(DecodeTokens(data, dataSize, &decoded));
    FUZZ_CHECK(decoded == image);
    FUZZ_CHECK(NativeHost::WriteCounts().size() == 2);  // header and map, then the stream
  } else {
    FUZZ_CHECK(dataSize == image.size() && memcmp(data, image.data(), dataSize) == 0);
    // Blocks of exactly 32768 bytes, then the rest (possibly none).
    const std::vector<int32_t> &w = NativeHost::WriteCounts();
    for (size_t i = 0; i + 1 < w.size(); i++) FUZZ_CHECK(w[i] == (int32_t)BLOCK);
    FUZZ_CHECK(!w.empty() && w.back() >= 0 && w.back() < (int32_t)BLOCK);
  }
}

void SaveOnce(const uint8_t *data, size_t size) {
  Input in{data, size};
  uint8_t depthSel = in.Byte(), widthSel = in.Byte(), heightSel = in.Byte(), colorSel = in.Byte();
  uint8_t hostSel = in.Byte(), faultSel = in.Byte(), pixelSel = in.Byte();

  NativeHost::Reset();
  LimitAllocations(ALLOCATION_LIMIT);

  Save s{};
  memset(&s.source, 0x33, sizeof s.source);
  memset(&s.converted, 0x44, sizeof s.converted);
  s.depth = DEPTHS[depthSel & 15];
  const bool encoded = (depthSel & 0x10) != 0;
  s.source.rowOrder = ROW_ORDERS[(depthSel >> 5) & 3];
  s.converted.width = Pick(widthSel, 1 + widthSel, ODD_SIZES);
  s.converted.height = Pick(heightSel, 1 + (heightSel & 63), ODD_SIZES);
  s.converted.colorCount = colorSel < 0xE0 ? colorSel : ODD_COLORS[colorSel & 15];
  s.source.height = (hostSel & 8) ? (int32_t)((uint32_t)s.converted.height + 1) : s.converted.height;
  s.beginResult = BEGIN_RESULTS[hostSel & 7];
  s.giveConverted = (hostSel & 0x30) != 0x10;
  s.giveRowBuffer = (hostSel & 0x30) != 0x20;
  s.givePalette = (hostSel & 0x30) != 0x30;
  s.flagsXor = (hostSel & 0x40) ? 0x0101 : 0;
  uint32_t unpadded = 0;
  s.strideKnown = UnpaddedRowLength(s.depth, s.converted.width, &unpadded) && PadToEven(unpadded, &s.stride) &&
                  s.stride <= (1u << 20);
  if (!s.strideKnown) s.stride = 0;
  // The host row buffer holds exactly one converted row; the palette block
  // exactly its entries (up to what a 32 KB header block could take).
  s.rowBuffer.reset(new uint8_t[s.stride ? s.stride : 1]);
  int32_t colors = s.converted.colorCount;
  s.palette.resize(8 + 4 * (size_t)(colors >= 0 && colors <= 10912 ? colors : 256));
  for (size_t i = 0; i < s.palette.size(); i++) s.palette[i] = (uint8_t)(i * 7 + 3);
  s.rowBudget = WorkBudget(ROW_BYTES_BUDGET, size);
  if (pixelSel & 1) {
    const uint64_t expandedLimit = WorkBudget(EXPANDED_LIMIT, size);
    for (size_t i = 0; i + 1 < in.size && s.pixels.size() < expandedLimit; i += 2)
      s.pixels.insert(s.pixels.end(), (size_t)in.data[i] + 1, in.data[i + 1]);
  } else {
    s.pixels.assign(in.data, in.data + in.size);
  }
  SetFaults(faultSel, &s);

  SaveRequest request = SaveRequestFor("out.ras", &s.source, {Begin, Row, End, 0xA1, 0xA2}, s.depth,
                                        encoded ? FORMAT_SUN_RASTER_RLE : FORMAT_SUN_RASTER, 0x4000, nullptr, 0xEE);
  s.request = &request;
  current = &s;
  int32_t result = SaveRaster(&request);
  current = nullptr;
  TraceBytes(&trace, &result, sizeof result);
  if (const NativeHost::Bytes *file = NativeHost::GetFile("out.ras")) TraceBytes(&trace, file->data(), file->size());
  CheckClean("the save");

  const bool validDepth = s.depth == 1 || s.depth == 4 || s.depth == 8 || s.depth == 24 || s.depth == 32;
  if (!validDepth) {
    FUZZ_CHECK(result == RESULT_BAD_BITS_PER_PIXEL);
    FUZZ_CHECK(s.begins == 0 && NativeHost::Events() == 0 && !NativeHost::GetFile("out.ras"));
    FUZZ_CHECK(request.flags == 0x4000);
    return;
  }
  // One conversion, handed back once, as the very last act.
  FUZZ_CHECK(s.begins == 1 && s.ends == 1);
  FUZZ_CHECK(NativeHost::Events() == s.eventsAtEnd);
  FUZZ_CHECK(request.flags == ((0x4000 | (s.depth > 8 ? SAVE_FLAG_HIGH_DEPTH : 0)) ^ s.flagsXor));
  FUZZ_CHECK(NativeHost::Opens() <= 1);
  const bool opened = NativeHost::Opens() == 1 && !NativeHost::IoFaults().failOpen;
  FUZZ_CHECK(NativeHost::Closes() == (opened ? 1 : 0));
  FUZZ_CHECK(NativeHost::Reads() == 0 && NativeHost::Seeks() == 0);
  // Nothing written after a failed write, and no row asked after a failed one.
  FUZZ_CHECK(NativeHost::CallsAfterFault() == 0);
  if (s.stopped) FUZZ_CHECK(s.rowCalls == s.stopCall);

  if (s.beginResult < 1) {
    FUZZ_CHECK(result == s.beginResult && NativeHost::Events() == 0);
    return;
  }
  if (result == RESULT_SUCCESS) {
    // Rows top row first, each once; then the file as written.
    FUZZ_CHECK(s.source.height == s.converted.height && s.strideKnown);
    int32_t h = s.converted.height;
    FUZZ_CHECK(s.rowsAsked.size() == (size_t)h);
    for (int32_t i = 0; i < h; i++)
      FUZZ_CHECK(s.rowsAsked[(size_t)i] == (s.source.rowOrder == 4 ? h - 1 - i : i));
    FUZZ_CHECK(NativeHost::CallsAfterFault() == 0 && !NativeHost::IoFaults().failOpen);
    CheckFile(s, encoded);
    return;
  }
  FUZZ_CHECK(result == RESULT_NO_MEMORY || result == RESULT_CREATE_FAILED ||
             result == RESULT_WRITE_FAILED || result == RESULT_BAD_FORMAT ||
             result == RESULT_NULL_RECORD || (s.stopped && result == (s.rowCalls == s.failRowAt ? s.failRowResult : BUDGET_STOP)));
  if (NativeHost::IoFaults().failOpen) FUZZ_CHECK(result == RESULT_CREATE_FAILED || result == RESULT_BAD_FORMAT ||
                                                  result == RESULT_NULL_RECORD);
  if (result == RESULT_WRITE_FAILED) FUZZ_CHECK(NativeHost::CallsAfterFault() == 0);
}

}  // namespace

int FuzzSave(const uint8_t *data, size_t size) {
  OnBothPaths(SaveOnce, data, size, &trace);
  return 0;
}
