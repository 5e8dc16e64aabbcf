// The in-memory file set of the tests lives in the portable support kit.
#pragma once

#include "testkit/memfs.h"
