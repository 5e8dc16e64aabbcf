// 16-byte scans of the run-length encoder and decoder.  Every x86 processor
// that runs the host's Windows has SSE2; the attribute lets a plain i686
// build use it in the functions that carry SSE2_FN.
#ifndef SUNRAS_SIMD_H
#define SUNRAS_SIMD_H

#include <emmintrin.h>

#if defined(__GNUC__)
#define SSE2_FN __attribute__((target("sse2")))
#else
#define SSE2_FN
#endif

#endif
