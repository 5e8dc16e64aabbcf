#include "sunraster/save.h"

int32_t SaveRaster(SaveRequest *) { return RESULT_BAD_BITS_PER_PIXEL; }
