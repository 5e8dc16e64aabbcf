#include "support/thread_startup.h"

#include <tlhelp32.h>

namespace {

volatile LONG attached = 0, detached = 0;

// A TLS callback of the executable sees every thread's attach and detach, on
// that thread, once Wine has finished starting it.
void NTAPI CountThreads(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&attached);
  if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&detached);
}

int ListedThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) count++;
  CloseHandle(snapshot);
  return count;
}

}  // namespace

// .CRT$XLB: the runtime's list of the executable's TLS callbacks.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK sunrasThreadCounter = CountThreads;

int UnsettledThreads() {
  const int listed = ListedThreads();
  if (listed < 0) return 0;  // nothing to wait for that can be seen
  return listed - 1 - (int)(attached - detached);
}

bool AwaitSettledThreads(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (UnsettledThreads() > 0) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(1);
  }
  return true;
}
