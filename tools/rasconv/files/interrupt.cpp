#include "tools/rasconv/files/interrupt.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <mutex>

namespace {

struct Entry {
  Entry *next;
  wchar_t *path;
  char *target;
};

std::recursive_mutex lock;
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
  lock.lock();
  interrupted = true;
  for (Entry *e = registered; e; e = e->next) DeleteFileW(e->path);
  if (reporter && registered) Report(registered);
  else if (reporter) reporter(nullptr);
  TerminateProcess(GetCurrentProcess(), EXIT_INTERRUPTED);
  return TRUE;
}

}  // namespace

void InterruptReportWith(InterruptReport report) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  reporter = report;
  if (!handlerInstalled) handlerInstalled = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

bool InterruptRegister(const wchar_t *path, const char *target) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (interrupted) return false;
  if (!handlerInstalled) handlerInstalled = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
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
  std::lock_guard<std::recursive_mutex> hold(lock);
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
  lock.lock();
  if (!interrupted) return true;
  lock.unlock();
  return false;
}

void InterruptRelease() { lock.unlock(); }
