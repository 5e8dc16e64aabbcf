// A reader table's file through the reader's fuzz target as well, with the
// limits the fuzzer runs with and with the full ones (as the corpus replay
// does for the codec's targets): every invariant the target checks holds
// for the table's files too.  A violation aborts the program with the
// target's message (the check that failed).
#ifndef SUNRAS_NATIVE_FUZZ_LIMITS_H
#define SUNRAS_NATIVE_FUZZ_LIMITS_H

#include <stdint.h>

#include "fuzz/native_host.h"
#include "testkit/bytes.h"

typedef int (*FuzzTarget)(const uint8_t *, size_t);

// `options` option bytes (0 to 255) go before the file, one run each; 0
// runs the bare file (a target that takes no option byte).
inline void ThroughFuzzTarget(FuzzTarget target, const Bytes &file, int options) {
  for (bool full : {false, true}) {
    NativeHost::UseFullLimits(full);
    if (!options) target(file.data(), file.size());
    for (int option = 0; option < options; option++) {
      Bytes input = Cat({Bytes{static_cast<uint8_t>(option)}, file});
      target(input.data(), input.size());
    }
  }
  NativeHost::UseFullLimits(false);
}

#endif
