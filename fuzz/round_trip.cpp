// The encoder, then the decoder: the stream must give back the input.  Two
// option bytes come first:
//   0  the decoder's chunk size (readBufferSize), from a table
//   1  bit 7: the rest is (count, value) pairs, expanded to count + 1 bytes
//      of value, so that long runs are common; bits 0-1: decoder capacity
//      (exact, one byte short, one spare row, much larger)
// The encoder's output is also compared with the token rules applied the
// slow way, byte for byte, and must not pass 3n/2 bytes.
#include <string.h>

#include <vector>

#include "fuzz/check.h"
#include "fuzz/native_host.h"
#include "fuzz/paths.h"
#include "fuzz/targets.h"
#include "testkit/tokens.h"
#include "sunraster/decode.h"
#include "sunraster/encode.h"
#include "sunraster/format.h"
#include "sunraster/input.h"

namespace {

std::vector<uint8_t> trace;  // the encoded stream, the decoded bytes

const uint32_t CHUNKS[8] = {4096, 1, 2, 3, 7, 16, 255, 65536};
const size_t EXPANDED_LIMIT = 1u << 18;
// While fuzzing the expansion's allowance grows with the input up to this
// many input bytes and no further: 10 KB of expanded bytes reach the
// encoder's bulk loop (inputs of more than 8 KB) with room for some fifty
// blocks, and an input costs no more than that however large it grows
// (each byte goes through both codec paths, the slow encoder and buffers of
// twice its size).
const size_t EXPANDING_INPUT = 2048;
const uint32_t STREAM_READS = 64;  // at most, while fuzzing

void RoundTripOnce(const uint8_t *data, size_t size) {
  Input in{data, size};
  uint32_t chunk = CHUNKS[in.Byte() & 7];
  uint8_t mode = in.Byte();
  std::vector<uint8_t> plain;
  if (mode & 0x80) {
    const uint64_t expandedLimit = WorkBudget(EXPANDED_LIMIT, size < EXPANDING_INPUT ? size : EXPANDING_INPUT);
    plain.reserve((size_t)expandedLimit + 256);  // one block: the sanitizer's allocations are dear
    for (size_t i = 0; i + 1 < in.size && plain.size() < expandedLimit; i += 2)
      plain.insert(plain.end(), (size_t)in.data[i] + 1, in.data[i + 1]);
  } else {
    plain.assign(in.data, in.data + in.size);
  }
  const uint32_t n = (uint32_t)plain.size();
  NativeHost::Reset();
  // The stream (at most 3n/2 + 1 bytes), the count and the decoder's buffer.
  trace.reserve(trace.size() + 4 * (size_t)n + 310);

  // Exactly n input bytes and 2n output bytes, on the heap, so that ASan
  // sees a read or write one byte beyond either.
  uint8_t *input = new uint8_t[n ? n : 1];
  if (n) memcpy(input, plain.data(), n);
  uint8_t *encoded = new uint8_t[2 * (size_t)n + 1];
  memset(encoded, 0xCD, 2 * (size_t)n + 1);
  int32_t length = EncodeRuns(input, n, encoded);
  if (length >= 0) TraceBytes(&trace, encoded, (size_t)length);
  FUZZ_CHECK(length >= 0 && (uint32_t)length <= n + (n + 1) / 2);
  FUZZ_CHECK(encoded[2 * (size_t)n] == 0xCD);
  FUZZ_CHECK(AllBytesAre(encoded + length, 2 * (size_t)n - (size_t)length, 0xCD));  // nothing written past the result
  // The slow encoder once: the other path's stream must equal this one's.
  if (ActiveCodecPath() == CODEC_PATH_PORTABLE) {
    Bytes want = ReferenceEncode(plain.data(), n);
    FUZZ_CHECK((size_t)length == want.size() && (n == 0 || memcmp(encoded, want.data(), want.size()) == 0));
  }
  FUZZ_CHECK(n == 0 || memcmp(input, plain.data(), n) == 0);  // the input is read only
  CheckClean("the encoder");

  // The decoder reads the stream from a file in chunks, as loading does.
  chunk = (uint32_t)FewReads((int32_t)chunk, (uint64_t)length, STREAM_READS);
  NativeHost::PutFile("stream", encoded, (size_t)length);
  int32_t handle = NativeHost::OpenDirect("stream");
  uint8_t *chunkBuffer = new uint8_t[chunk];
  InputBuffer buffer = {handle, chunkBuffer, chunk, 0};
  InputFill(&buffer);
  uint32_t capacity = n;
  switch (mode & 3) {
    case 1: capacity = n ? n - 1 : 0; break;
    case 2: capacity = n + 64; break;
    case 3: capacity = 2 * n + 300; break;
  }
  uint8_t *out = new uint8_t[capacity ? capacity : 1];
  memset(out, 0xCD, capacity);
  uint32_t decoded = DecodeRuns(&buffer, (uint32_t)length, out, capacity);
  TraceBytes(&trace, &decoded, sizeof decoded);
  TraceBytes(&trace, out, capacity);
  uint32_t keep = n < capacity ? n : capacity;
  FUZZ_CHECK(decoded == keep);
  FUZZ_CHECK(keep == 0 || memcmp(out, plain.data(), keep) == 0);
  FUZZ_CHECK(AllBytesAre(out + keep, capacity - keep, 0));  // the rest is zeroed
  NativeHost::CloseDirect(handle);
  CheckClean("the decoder");
  // Every byte of the stream was read, one read per chunk.
  FUZZ_CHECK(NativeHost::Reads() == (int)((uint32_t)length / chunk + 1));

  delete[] out;
  delete[] chunkBuffer;
  delete[] encoded;
  delete[] input;
}

}  // namespace

int FuzzRoundTrip(const uint8_t *data, size_t size) {
  OnBothPaths(RoundTripOnce, data, size, &trace);
  return 0;
}
