#include "tools/rasconv/files/interrupt.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

struct Entry {
  Entry *next;
  wchar_t *path;
  char *target;
};

// Slim locks, which ask the system for nothing while they are free.  `hold`
// is shared by the threads that make, register or commit a temporary file,
// so that commits rename side by side, and taken exclusive by the clean-up
// alone: while it runs, no list edit is under way.  `edit` orders the list
// edits of the threads holding `hold` together.
SRWLOCK hold = SRWLOCK_INIT;
SRWLOCK edit = SRWLOCK_INIT;

struct Shared {
  Shared() { AcquireSRWLockShared(&hold); }
  ~Shared() { ReleaseSRWLockShared(&hold); }
};
struct Editing {
  Editing() { AcquireSRWLockExclusive(&edit); }
  ~Editing() { ReleaseSRWLockExclusive(&edit); }
};

Entry *registered = nullptr;  // the latest first
bool interrupted = false;
bool handlerInstalled = false;
InterruptReport reporter = nullptr;

// The oldest output first, as the run started them.
void Report(const Entry *e) {
  if (!e) return;
  Report(e->next);
  reporter(e->target);
}

// Runs on a thread of its own.  The process ends here, holding the lock:
// no commit is half done, and no other thread makes a new temporary file.
// Returning would leave the status to the default handler (0 under Wine)
// and let the other threads run on meanwhile.
BOOL WINAPI OnConsoleEvent(DWORD) {
  AcquireSRWLockExclusive(&hold);
  interrupted = true;
  for (Entry *e = registered; e; e = e->next) DeleteFileW(e->path);
  if (reporter && registered) Report(registered);
  else if (reporter) reporter(nullptr);
  TerminateProcess(GetCurrentProcess(), EXIT_INTERRUPTED);
  return TRUE;
}

// Under `edit`.
void Install() {
  if (!handlerInstalled) handlerInstalled = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

}  // namespace

void InterruptReportWith(InterruptReport report) {
  Shared held;
  Editing editing;
  reporter = report;
  Install();
}

bool InterruptRegister(const wchar_t *path, const char *target) {
  Editing editing;  // the caller holds `hold`
  if (interrupted) return false;
  Install();
  Entry *e = static_cast<Entry *>(malloc(sizeof(Entry)));
  wchar_t *copy = _wcsdup(path);
  char *name = _strdup(target);
  if (!e || !copy || !name) {
    free(e);
    free(copy);
    free(name);
    return false;
  }
  *e = Entry{registered, copy, name};
  registered = e;
  return true;
}

void InterruptForget(const wchar_t *path) {
  Shared held;
  Editing editing;
  for (Entry **at = &registered; *at; at = &(*at)->next) {
    if (wcscmp((*at)->path, path)) continue;
    Entry *gone = *at;
    *at = gone->next;
    free(gone->path);
    free(gone->target);
    free(gone);
    return;
  }
}

bool InterruptHold() {
  AcquireSRWLockShared(&hold);
  if (!interrupted) return true;
  ReleaseSRWLockShared(&hold);
  return false;
}

void InterruptRelease() { ReleaseSRWLockShared(&hold); }
