// 16-byte scans of the run-length encoder and decoder.  Only functions that
// carry SSE2_FN contain SSE2 code (the rest of the library is built for
// processors without it), and they run only when the processor reports SSE2
// (sunraster/codec_path.h).  Their names end in Sse2.
#ifndef SUNRAS_SIMD_H
#define SUNRAS_SIMD_H

#include <emmintrin.h>

#if defined(__GNUC__)
#define SSE2_FN __attribute__((target("sse2")))
#else
#define SSE2_FN
#endif

#endif
