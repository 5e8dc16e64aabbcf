#include "threadrt/spinlock.h"

#include <windows.h>

SpinLock SettingsLock = 0;
SpinLock RegistryLock = 0;

void SpinLockAcquire(SpinLock *lock) {
  while (InterlockedIncrement(lock) != 1) InterlockedDecrement(lock);
}

void SpinLockRelease(SpinLock *lock) { InterlockedDecrement(lock); }
