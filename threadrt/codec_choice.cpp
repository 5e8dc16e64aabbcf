#include "threadrt/codec_choice.h"

#include <windows.h>

#include "sunraster/codec_path.h"

#ifndef PF_XMMI64_INSTRUCTIONS_AVAILABLE
#define PF_XMMI64_INSTRUCTIONS_AVAILABLE 10
#endif

void ChooseCodecPath() {
  // Windows answers only when it also saves the SSE registers across thread
  // switches; versions that do not know the feature answer no.
  bool allowed = IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0;
  // Room for the longest value Windows keeps (32767 characters): the switch
  // is judged on its whole value.  Unset and empty read as length 0.
  static char value[32768];
  DWORD length = GetEnvironmentVariableA("SUNRAS_NO_SSE2", value, sizeof value);
  SelectCodecPath(length > 0 && length < sizeof value ? value : nullptr, allowed);
}
