#include "sunraster/codec_path.h"

#include <cpuid.h>

namespace {

// The path in use.  On Windows it sits in a section of its own, so that the
// library's tests can read it from the loaded image without an export.
#if defined(_WIN32)
__attribute__((section(".cpath"), used))
#endif
int32_t PathInUse = CODEC_PATH_PORTABLE;

}  // namespace

bool ProcessorHasSse2() {
  // Asked once: the answer never changes, and under a hypervisor that traps
  // CPUID one call can take several microseconds.  0 until asked, then 1
  // (no SSE2) or 2; threads that ask at once store the same value.
  static int32_t known = 0;
  int32_t k = __atomic_load_n(&known, __ATOMIC_RELAXED);
  if (k == 0) {
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid checks first that the processor has CPUID and leaf 1.
    bool sse2 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0;
    k = sse2 ? 2 : 1;
    __atomic_store_n(&known, k, __ATOMIC_RELAXED);
  }
  return k == 2;
}

bool SwitchForcesPortable(const char *value) {
  return value && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

CodecPath UseCodecPath(CodecPath path) {
  CodecPath use = path == CODEC_PATH_SSE2 && ProcessorHasSse2() ? CODEC_PATH_SSE2 : CODEC_PATH_PORTABLE;
  __atomic_store_n(&PathInUse, (int32_t)use, __ATOMIC_RELAXED);
  return use;
}

CodecPath SelectCodecPath(const char *switchValue, bool systemAllowsSse2) {
  bool sse2 = systemAllowsSse2 && !SwitchForcesPortable(switchValue);
  return UseCodecPath(sse2 ? CODEC_PATH_SSE2 : CODEC_PATH_PORTABLE);
}

CodecPath ActiveCodecPath() {
  return __atomic_load_n(&PathInUse, __ATOMIC_RELAXED) == CODEC_PATH_SSE2 ? CODEC_PATH_SSE2
                                                                          : CODEC_PATH_PORTABLE;
}
