#ifndef SUNRAS_LOAD_H
#define SUNRAS_LOAD_H

#include "boundary/host.h"

// fltLoad after settings adoption.
int32_t LoadRaster(const LoadRequest *request);

#endif
