// Thread-data registry: slots of per-thread values, one entry per thread.
//
// Destructors never run under RegistryLock.  A removed entry is unlinked
// under the lock and its value handed to the slot's destructor after the lock
// is released.  The settings destructor takes SettingsLock, and SettingsLock
// is always taken before RegistryLock, so calling it with RegistryLock held
// could deadlock against a thread that creates a record.
#ifndef SUNRAS_REGISTRY_H
#define SUNRAS_REGISTRY_H

#include <stdint.h>

typedef void (*ThreadValueDestructor)(void *value);

struct ThreadEntry {
  ThreadEntry *previous;
  ThreadEntry *next;
  void *value;
  uint32_t threadId;
};

struct ThreadSlot {
  ThreadSlot *previous;
  ThreadSlot *next;
  ThreadEntry *entries;
  ThreadValueDestructor destructor;
};

// A slot handle is the slot's address; NO_SLOT names none.
#define NO_SLOT ((ThreadSlot *)(intptr_t)-1)

ThreadSlot *CreateThreadSlot(ThreadValueDestructor destructor);
// Removes the slot and hands every thread's value to its destructor once.
// Part of the registry's interface; the plug-in itself drops slots only when
// they are empty (DropThreadSlotIfEmpty) or at detach.
int DeleteThreadSlot(ThreadSlot *slot);
int SetThreadValue(ThreadSlot *slot, void *value);
void *GetThreadValue(ThreadSlot *slot);
// Deletes the slot when it holds no value.  Returns 1 when the handle no
// longer names a live slot afterwards, 0 when the slot holds values and stays.
int DropThreadSlotIfEmpty(ThreadSlot *slot);
// all = 1: process detach, every slot and value.  all = 0: thread detach,
// the calling thread's values, then every slot left without a value (one
// just created and not yet filled included).
void CleanupThreadData(int all);

// Caller holds RegistryLock.
bool IsThreadSlotLive(ThreadSlot *slot);

#endif
