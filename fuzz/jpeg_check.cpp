// The converter's JPEG check on any bytes: it reads only inside the input,
// ends, and gives a cause whenever it refuses.
#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "tools/rasconv/readers/jpeg_check.h"

int FuzzJpegCheck(const uint8_t *data, size_t size) {
  if (size > 0x7FFFFFF0u) return 0;
  ReadOptions options = {(size & 1) ? 1u << 24 : 0, false};
  ReadResult result = CheckJpeg(data, static_cast<uint32_t>(size), &options);
  bool ok = result.kind == READ_OK;
  FUZZ_CHECK(ok == (result.cause[0] == 0));
  FUZZ_CHECK(!ok || IsJpeg(data, static_cast<uint32_t>(size)));
  return 0;
}
