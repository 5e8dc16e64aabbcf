// The stand-in host kernel library's instrumentation, for code inside the
// project: the kit header hostkernel.h (the kernel services and the Hk*
// functions, exported by name and reached with GetProcAddress) with the
// project's include paths.
#ifndef SUNRAS_HOSTKERNEL_INSTRUMENT_H
#define SUNRAS_HOSTKERNEL_INSTRUMENT_H

#include "boundary/host.h"
#include "boundary/hostkernel.h"

#endif
