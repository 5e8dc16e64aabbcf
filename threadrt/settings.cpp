// Locking: SettingsLock is always taken before RegistryLock, never after.
// The registry runs destructors (DestroyThreadSettings, which takes
// SettingsLock) only after it has released RegistryLock, so no thread waits
// for a lock it holds and no two threads wait for each other.  Every change of
// SettingsSlot and LiveSettingsCount happens under SettingsLock, and a record
// is counted in the same critical section that registers it, so the end of a
// generation (count 0, slot forgotten, class unregistered) cannot fall between
// the registration and the counting of a new record.  A sweep that drops the
// empty slot of a record being created makes that registration fail; the
// creating call then forgets the slot and the next call starts a new one.
#include "threadrt/settings.h"

#include <stdint.h>
#include <string.h>
#include <windows.h>

#include "boundary/hostkernel.h"
#include "threadrt/spinlock.h"

ThreadSlot *volatile SettingsSlot = NO_SLOT;
int32_t LiveSettingsCount = 0;
ThreadSettings FallbackSettings;

// Set before the first record can exist (while the module starts).
static const RecordHooks *Hooks = nullptr;

void SetRecordHooks(const RecordHooks *hooks) { Hooks = hooks; }

namespace {

// The option words mean something to the host only.  A new record gets these
// defaults; adoption replaces the first ADOPTED_OPTIONS with the caller's and
// the thread keeps the rest.
const int ADOPTED_OPTIONS = 4;
const int32_t ADOPTED_OPTION_DEFAULTS[ADOPTED_OPTIONS] = {7, 150, 150, 1};
const int32_t KEPT_OPTION_DEFAULTS[] = {INT32_MAX, 0, 0, -100, 1};
static_assert(sizeof ADOPTED_OPTION_DEFAULTS + sizeof KEPT_OPTION_DEFAULTS == sizeof(ThreadSettings::options),
              "a default for every option word");

}  // namespace

void InitThreadSettings(ThreadSettings *record) {
  record->io.openFn = KernelOpen;
  record->io.readFn = KernelRead;
  record->io.writeFn = KernelWrite;
  record->io.seekFn = KernelSeek;
  record->io.closeFn = KernelClose;
  memcpy(record->options, ADOPTED_OPTION_DEFAULTS, sizeof ADOPTED_OPTION_DEFAULTS);
  memcpy(record->options + ADOPTED_OPTIONS, KEPT_OPTION_DEFAULTS, sizeof KEPT_OPTION_DEFAULTS);
  GetTempPathA(MAX_PATH, record->tempPath);
}

namespace {

enum Creation { CREATED, NO_MEMORY, SLOT_VANISHED };

bool SlotLive(ThreadSlot *slot) {
  SpinLockAcquire(&RegistryLock);
  bool live = IsThreadSlotLive(slot);
  SpinLockRelease(&RegistryLock);
  return live;
}

Creation CreateRecord() {
  SpinLockAcquire(&SettingsLock);
  const bool firstOfGeneration = LiveSettingsCount == 0;
  if (firstOfGeneration) KernelStartup();
  if (SettingsSlot == NO_SLOT) {
    SettingsSlot = CreateThreadSlot(DestroyThreadSettings);
    if (SettingsSlot == NO_SLOT) {
      SpinLockRelease(&SettingsLock);
      return NO_MEMORY;
    }
  }
  ThreadSettings *record = (ThreadSettings *)KernelAllocZeroed(sizeof(ThreadSettings), 1);
  if (!record || !SetThreadValue(SettingsSlot, record)) {
    // A registration can fail only for want of an entry or because a
    // thread's detach sweep dropped the slot while it was empty.
    Creation failure = record && !SlotLive(SettingsSlot) ? SLOT_VANISHED : NO_MEMORY;
    // Never registered, so the destructor does not see it.  A slot that holds
    // other threads' records stays; an empty or vanished one is forgotten.
    if (record) KernelFree(record);
    if (DropThreadSlotIfEmpty(SettingsSlot)) SettingsSlot = NO_SLOT;
    SpinLockRelease(&SettingsLock);
    return failure;
  }
  InitThreadSettings(record);
  record->kernelValue = KernelGetValue();
  // The class comes only with a record that is kept, so a creation that
  // fails leaves no class behind (its window procedure lives in this module).
  if (firstOfGeneration && Hooks) Hooks->generationBegins();
  LiveSettingsCount++;
  SpinLockRelease(&SettingsLock);
  return CREATED;
}

}  // namespace

int EnsureThreadSettings() { return CreateRecord() == CREATED ? 1 : 0; }

void DestroyThreadSettings(void *value) {
  ThreadSettings *record = (ThreadSettings *)value;
  SpinLockAcquire(&SettingsLock);
  if (Hooks) Hooks->recordEnds(record);
  KernelFree(record);
  if (--LiveSettingsCount == 0) {
    SettingsSlot = NO_SLOT;  // the running sweep frees the slot itself
    if (Hooks) Hooks->generationEnds();
  }
  SpinLockRelease(&SettingsLock);
}

static ThreadSettings *OwnRecordLocked() {
  return SettingsSlot == NO_SLOT ? nullptr : (ThreadSettings *)GetThreadValue(SettingsSlot);
}

int AdoptSettings(const ThreadSettings *caller) {
  if (!caller) return 1;
  SpinLockAcquire(&SettingsLock);
  ThreadSettings *own = OwnRecordLocked();
  if (own == caller) {
    SpinLockRelease(&SettingsLock);
    return 1;
  }
  if (!own) {
    SpinLockRelease(&SettingsLock);
    // A slot dropped by a concurrent sweep is no shortage of memory: the next
    // attempt starts a new slot, so the call does not fail for it.
    Creation created = SLOT_VANISHED;
    for (int attempt = 0; attempt < 8 && created == SLOT_VANISHED; attempt++) created = CreateRecord();
    if (created != CREATED) return 0;
    SpinLockAcquire(&SettingsLock);
    own = OwnRecordLocked();
    if (!own) {
      SpinLockRelease(&SettingsLock);
      return 0;
    }
  }
  // The fourteen words at offsets 4..56: I/O functions, user values, options[0..3].
  memcpy(&own->io, &caller->io, sizeof(FileIoTable) + ADOPTED_OPTIONS * sizeof(int32_t));
  KernelSetValue(caller->kernelValue);
  SpinLockRelease(&SettingsLock);
  return 1;
}

ThreadSettings *CurrentThreadSettings() {
  ThreadSettings *record = (ThreadSettings *)GetThreadValue(SettingsSlot);
  if (record) return record;
  if (EnsureThreadSettings()) {
    record = (ThreadSettings *)GetThreadValue(SettingsSlot);
    if (record) return record;
  }
  return &FallbackSettings;
}
