#include "tools/rasconv/files/interrupt.h"

#include <stdlib.h>
#include <windows.h>

namespace {

struct Entry {
  Entry *next;
  wchar_t *path;
};

// Exclusive for the list and the clean-up, shared for the commits, which
// then rename side by side; a slim lock, which asks the system for nothing
// while it is free.
SRWLOCK lock = SRWLOCK_INIT;

struct Exclusive {
  Exclusive() { AcquireSRWLockExclusive(&lock); }
  ~Exclusive() { ReleaseSRWLockExclusive(&lock); }
};
Entry *registered = nullptr;
bool interrupted = false;
bool handlerInstalled = false;

// Runs on a thread of its own; returning FALSE passes the event on to the
// default handler, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  Exclusive hold;
  interrupted = true;
  for (Entry *e = registered; e; e = e->next) DeleteFileW(e->path);
  return FALSE;
}

}  // namespace

bool InterruptRegister(const wchar_t *path) {
  Exclusive hold;
  if (interrupted) return false;
  if (!handlerInstalled) handlerInstalled = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  Entry *e = static_cast<Entry *>(malloc(sizeof(Entry)));
  wchar_t *copy = _wcsdup(path);
  if (!e || !copy) {
    free(e);
    free(copy);
    return false;
  }
  e->path = copy;
  e->next = registered;
  registered = e;
  return true;
}

void InterruptForget(const wchar_t *path) {
  Exclusive hold;
  for (Entry **at = &registered; *at; at = &(*at)->next) {
    if (wcscmp((*at)->path, path)) continue;
    Entry *gone = *at;
    *at = gone->next;
    free(gone->path);
    free(gone);
    return;
  }
}

bool InterruptHold() {
  AcquireSRWLockShared(&lock);
  if (!interrupted) return true;
  ReleaseSRWLockShared(&lock);
  return false;
}

void InterruptRelease() { ReleaseSRWLockShared(&lock); }
