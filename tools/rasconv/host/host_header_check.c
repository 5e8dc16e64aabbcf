/* The public header compiled as strict C: a host written in C must be able
 * to include it as it stands. */
#include "boundary/host.h"

int HostHeaderIsC(void) { return (int)sizeof(SaveRequest); }
