// Clean-up when a run is cut short: Ctrl-C, Ctrl-Break, the console window
// closed, log-off or shut-down.  Files registered here (the temporary files
// of outputs not yet finished) are deleted before the process ends the way
// it would have without rasconv's handler.  Safe from any thread: the list
// is the process's one, as the console's handler is.
#ifndef RASCONV_INTERRUPT_H
#define RASCONV_INTERRUPT_H

#include <wchar.h>

// Registers a copy of `path`; false (nothing registered) when the run has
// been interrupted already or memory runs out: the caller then deletes it.
bool InterruptRegister(const wchar_t *path);
// Takes `path` off the list: it was committed or deleted.
void InterruptForget(const wchar_t *path);

// Holds the clean-up off while a registered file is renamed into place, so
// that an interrupt never deletes half a commit; false (nothing held) when
// the run has been interrupted already.  Each successful hold ends with
// InterruptRelease.
bool InterruptHold();
void InterruptRelease();

#endif
