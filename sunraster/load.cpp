#include "sunraster/load.h"

int32_t LoadRaster(const LoadRequest *) { return RESULT_BAD_FORMAT; }
