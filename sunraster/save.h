#ifndef SUNRAS_SAVE_H
#define SUNRAS_SAVE_H

#include "boundary/host.h"

// fltSave after settings adoption.
int32_t SaveRaster(SaveRequest *request);

#endif
