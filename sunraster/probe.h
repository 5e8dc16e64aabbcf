#ifndef SUNRAS_PROBE_H
#define SUNRAS_PROBE_H

#include "boundary/host.h"

// fltInfo after settings adoption: reads the first 30 bytes through the
// request's handle and fills the FileSummary.  Never closes the handle.
int32_t ProbeRaster(const InfoRequest *request);

// The FileSummary imageSize of a probed file: rows rounded to 32-bit words.
// Saturates at INT32_MAX when the true size does not fit the member.
int32_t ProbeImageSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

#endif
