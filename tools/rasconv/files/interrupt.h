// The end of a run cut short: Ctrl-C, Ctrl-Break, the console window
// closed, log-off or shut-down (and, through the Linux launcher, TERM and
// HUP).  The run ends at once, whatever its threads are doing, with
// EXIT_INTERRUPTED (130, as shells report an interrupted program): files
// registered here (the temporary files of outputs not yet finished) are
// deleted first, and each of their targets is reported as not written (or
// the interrupt alone when there is none), so that `rasconv ... && next`
// stops and no file of the run goes on.  Safe from any thread: the list is
// the process's one, as the console's handler is.
#ifndef RASCONV_INTERRUPT_H
#define RASCONV_INTERRUPT_H

#include <wchar.h>

enum { EXIT_INTERRUPTED = 130 };

// Says what an interrupt left undone: called on the handler's thread, once
// for each target not written (its name as the user gave it), or once with
// null when no output was under way.
typedef void (*InterruptReport)(const char *notWritten);
void InterruptReportWith(InterruptReport report);

// Registers copies of `path` and `target` (the name of the output it is
// for); false (nothing registered) when the run has been interrupted already
// or memory runs out: the caller then deletes it.  Call it inside a hold,
// right after making the file, so that no interrupt falls in between.
bool InterruptRegister(const wchar_t *path, const char *target);
// Takes `path` off the list: it was committed or deleted.  Not inside a
// hold (the hold is not taken twice on one thread).
void InterruptForget(const wchar_t *path);

// Holds the clean-up off while a registered file is made or renamed into
// place, so that an interrupt never leaves one behind or deletes half a
// commit; false (nothing held) when the run has been interrupted already.
// Holds of several threads go side by side (commits rename at once); each
// successful hold ends with InterruptRelease.
bool InterruptHold();
void InterruptRelease();

#endif
