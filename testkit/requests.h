// Request records as a host fills them for the probe.
#pragma once

#include <string.h>

#include "boundary/host.h"

// A probe request for an open handle; every byte the filter must not read
// holds `fill`.
inline InfoRequest ProbeRequest(int32_t handle, FileSummary *summary, ThreadSettings *settings,
                                uint8_t fill = 0xEE) {
  InfoRequest r;
  memset(&r, fill, sizeof r);
  r.fileHandle = handle;
  r.fileSummary = summary;
  r.settings = settings;
  return r;
}
