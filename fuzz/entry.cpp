// libFuzzer's entry point for one target, chosen by FUZZ_ENTRY at build time.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FUZZ_ENTRY(data, size);
}
