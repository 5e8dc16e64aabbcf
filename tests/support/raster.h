// Sun raster files written as bytes in the tests: the portable support kit's
// builders and byte helpers.
#pragma once

#include "testkit/bytes.h"
#include "testkit/raster.h"
#include "support/memfs.h"
