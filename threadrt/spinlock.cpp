#include "threadrt/spinlock.h"

#include <windows.h>

SpinLock SettingsLock = 0;
SpinLock RegistryLock = 0;

void SpinLockAcquire(SpinLock *lock) {
  while (InterlockedIncrement(lock) != 1) {
    InterlockedDecrement(lock);
    // Waiters that only increment and decrement keep the counter above 0
    // between them, so with many of them no increment yields 1 for a long
    // time.  Watching the counter until it reads 0 leaves it free for the
    // next increment; still a busy wait, nothing sleeps or yields.
    while (*lock != 0) YieldProcessor();
  }
}

void SpinLockRelease(SpinLock *lock) { InterlockedDecrement(lock); }
