// Busy-wait lock: a counter that is 0 when free.  Not reentrant.
#ifndef SUNRAS_SPINLOCK_H
#define SUNRAS_SPINLOCK_H

typedef volatile long SpinLock;

void SpinLockAcquire(SpinLock *lock);
void SpinLockRelease(SpinLock *lock);

extern SpinLock SettingsLock;  // settings slot, live count, first-use work, adoption
extern SpinLock RegistryLock;  // the slot list and every entry list

#endif
