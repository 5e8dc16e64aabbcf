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
  char value[8];
  DWORD length = GetEnvironmentVariableA("SUNRAS_NO_SSE2", value, sizeof value);
  // Unset and empty read as length 0; a value too long for the buffer is
  // not "0" and forces the portable path.
  const char *switchValue = length == 0 ? nullptr : length >= sizeof value ? "long" : value;
  SelectCodecPath(switchValue, allowed);
}
