#include "threadrt/registry.h"

#include <windows.h>

#include "boundary/hostkernel.h"
#include "threadrt/spinlock.h"

static ThreadSlot *FirstSlot = nullptr;

bool IsThreadSlotLive(ThreadSlot *slot) {
  for (ThreadSlot *s = FirstSlot; s; s = s->next)
    if (s == slot) return true;
  return false;
}

// The helpers up to DropEmptySlots walk or change the lists: their caller
// holds RegistryLock.  The two sweeps after them hold it for their list work
// only; destructors, and the freeing of what they were handed, run after it
// is released.
namespace {

ThreadEntry *FindThreadEntry(ThreadSlot *slot) {
  uint32_t id = GetCurrentThreadId();
  for (ThreadEntry *e = slot->entries; e; e = e->next)
    if (e->threadId == id) return e;
  return nullptr;
}

// Unlinks the entry; the caller passes its value to the destructor and frees
// it once RegistryLock is released.
void RemoveThreadEntry(ThreadSlot *slot, ThreadEntry *entry) {
  if (entry->previous) entry->previous->next = entry->next;
  else slot->entries = entry->next;
  if (entry->next) entry->next->previous = entry->previous;
  entry->previous = entry->next = nullptr;
}

// Takes the slot off the list without freeing it.
void DetachSlot(ThreadSlot *slot) {
  if (slot->previous) slot->previous->next = slot->next;
  else FirstSlot = slot->next;
  if (slot->next) slot->next->previous = slot->previous;
}

// For a slot that holds no entries: no destructor to call.
void UnlinkThreadSlot(ThreadSlot *slot) {
  DetachSlot(slot);
  KernelFree(slot);
}

// Takes one entry of thread `id` off its slot, from any slot; null when the
// thread has none left.  *destructor gets the slot's destructor.
ThreadEntry *TakeOwnEntry(uint32_t id, ThreadValueDestructor *destructor) {
  for (ThreadSlot *s = FirstSlot; s; s = s->next)
    for (ThreadEntry *e = s->entries; e; e = e->next)
      if (e->threadId == id) {
        RemoveThreadEntry(s, e);
        *destructor = s->destructor;
        return e;
      }
  return nullptr;
}

void DropEmptySlots() {
  for (ThreadSlot *s = FirstSlot; s;) {
    ThreadSlot *next = s->next;
    if (!s->entries) UnlinkThreadSlot(s);
    s = next;
  }
}

// Thread detach.  A destructor may store values of this thread again (it
// runs unlocked), so the walk starts over after each one, and the slots left
// empty go only once nothing of the thread is left.
void ReleaseOwnEntries() {
  uint32_t id = GetCurrentThreadId();
  for (;;) {
    SpinLockAcquire(&RegistryLock);
    ThreadValueDestructor destructor = nullptr;
    ThreadEntry *entry = TakeOwnEntry(id, &destructor);
    if (!entry) {
      DropEmptySlots();
      SpinLockRelease(&RegistryLock);
      return;
    }
    SpinLockRelease(&RegistryLock);
    if (destructor) destructor(entry->value);
    KernelFree(entry);
  }
}

// Destroys the values of a slot already taken off the list, then the slot.
void ReleaseDetachedSlot(ThreadSlot *slot) {
  ThreadEntry *e = slot->entries;
  while (e) {
    ThreadEntry *next = e->next;
    if (slot->destructor) slot->destructor(e->value);
    KernelFree(e);
    e = next;
  }
  KernelFree(slot);
}

// Process detach: every slot with every value.
void ReleaseAllSlots() {
  for (;;) {
    SpinLockAcquire(&RegistryLock);
    ThreadSlot *slot = FirstSlot;
    if (slot) DetachSlot(slot);
    SpinLockRelease(&RegistryLock);
    if (!slot) return;
    ReleaseDetachedSlot(slot);
  }
}

}  // namespace

ThreadSlot *CreateThreadSlot(ThreadValueDestructor destructor) {
  SpinLockAcquire(&RegistryLock);
  ThreadSlot *slot = (ThreadSlot *)KernelAllocZeroed(sizeof(ThreadSlot), 1);
  if (slot) {
    slot->destructor = destructor;
    slot->next = FirstSlot;
    if (FirstSlot) FirstSlot->previous = slot;
    FirstSlot = slot;
  }
  SpinLockRelease(&RegistryLock);
  return slot ? slot : NO_SLOT;
}

int DeleteThreadSlot(ThreadSlot *slot) {
  SpinLockAcquire(&RegistryLock);
  if (!FirstSlot || !IsThreadSlotLive(slot)) {
    SpinLockRelease(&RegistryLock);
    return 0;
  }
  DetachSlot(slot);
  SpinLockRelease(&RegistryLock);
  ReleaseDetachedSlot(slot);
  return 1;
}

int DropThreadSlotIfEmpty(ThreadSlot *slot) {
  SpinLockAcquire(&RegistryLock);
  int gone = 1;
  if (IsThreadSlotLive(slot)) {
    if (slot->entries) gone = 0;
    else UnlinkThreadSlot(slot);
  }
  SpinLockRelease(&RegistryLock);
  return gone;
}

int SetThreadValue(ThreadSlot *slot, void *value) {
  SpinLockAcquire(&RegistryLock);
  int stored = 0;
  if (FirstSlot && IsThreadSlotLive(slot)) {
    ThreadEntry *entry = FindThreadEntry(slot);
    if (!entry) {
      entry = (ThreadEntry *)KernelAllocZeroed(sizeof(ThreadEntry), 1);
      if (entry) {
        entry->next = slot->entries;
        if (slot->entries) slot->entries->previous = entry;
        slot->entries = entry;
        entry->threadId = GetCurrentThreadId();
      }
    }
    if (entry) {
      entry->value = value;  // a value held before is replaced, not destroyed
      stored = 1;
    }
  }
  SpinLockRelease(&RegistryLock);
  return stored;
}

void *GetThreadValue(ThreadSlot *slot) {
  SpinLockAcquire(&RegistryLock);
  void *value = nullptr;
  if (FirstSlot && IsThreadSlotLive(slot)) {
    ThreadEntry *entry = FindThreadEntry(slot);
    if (entry) value = entry->value;
  }
  SpinLockRelease(&RegistryLock);
  return value;
}

void CleanupThreadData(int all) {
  if (all) ReleaseAllSlots();
  else ReleaseOwnEntries();
}
