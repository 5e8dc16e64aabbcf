// Both codec paths on one input: the run on the portable path and the run on
// the SSE2 path (when the processor has it) must leave the same trace (the
// bytes a target records of what the codec produced).  A difference is a
// finding.
#ifndef SUNRAS_FUZZ_PATHS_H
#define SUNRAS_FUZZ_PATHS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fuzz/check.h"
#include "sunraster/codec_path.h"

inline void OnBothPaths(void (*once)(const uint8_t *, size_t), const uint8_t *data, size_t size,
                        std::vector<uint8_t> *trace) {
  trace->clear();
  UseCodecPath(CODEC_PATH_PORTABLE);
  once(data, size);
  if (!ProcessorHasSse2()) return;
  std::vector<uint8_t> portable;
  portable.swap(*trace);
  trace->reserve(portable.size());  // one block, not a chain of ever larger ones
  UseCodecPath(CODEC_PATH_SSE2);
  once(data, size);
  UseCodecPath(CODEC_PATH_PORTABLE);
  if (*trace != portable) FuzzFail(__FILE__, __LINE__, "the SSE2 and the portable path differ");
}

inline void TraceBytes(std::vector<uint8_t> *trace, const void *bytes, size_t count) {
  const uint8_t *b = (const uint8_t *)bytes;
  trace->insert(trace->end(), b, b + count);
}

#endif
