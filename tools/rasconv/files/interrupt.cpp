#include "tools/rasconv/files/interrupt.h"

#include <stdlib.h>
#include <windows.h>

#include <mutex>

namespace {

struct Entry {
  Entry *next;
  wchar_t *path;
};

std::recursive_mutex lock;
Entry *registered = nullptr;
bool interrupted = false;
bool handlerInstalled = false;

// Runs on a thread of its own; returning FALSE passes the event on to the
// default handler, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  interrupted = true;
  for (Entry *e = registered; e; e = e->next) DeleteFileW(e->path);
  return FALSE;
}

}  // namespace

bool InterruptRegister(const wchar_t *path) {
  std::lock_guard<std::recursive_mutex> hold(lock);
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
  std::lock_guard<std::recursive_mutex> hold(lock);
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
  lock.lock();
  if (!interrupted) return true;
  lock.unlock();
  return false;
}

void InterruptRelease() { lock.unlock(); }
