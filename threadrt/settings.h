// Per-thread settings: each calling thread gets a private ThreadSettings,
// refreshed from the caller's record at every export call.
#ifndef SUNRAS_SETTINGS_H
#define SUNRAS_SETTINGS_H

#include "boundary/host.h"
#include "threadrt/registry.h"

extern ThreadSlot *volatile SettingsSlot;
extern int32_t LiveSettingsCount;
extern ThreadSettings FallbackSettings;

// What the services that live on the records (the hot-key window class and
// windows) do when a generation begins and ends and when a record goes.  The
// service registers them itself, so that the settings need not know it; each
// runs under SettingsLock.
struct RecordHooks {
  void (*generationBegins)();                 // the first record of a generation is kept
  void (*recordEnds)(ThreadSettings *record);  // a record is about to be freed
  void (*generationEnds)();                   // the last record is gone
};
void SetRecordHooks(const RecordHooks *hooks);

int EnsureThreadSettings();
void InitThreadSettings(ThreadSettings *record);
void DestroyThreadSettings(void *record);
// Copies the caller's I/O table, user values and options[0..3] into the
// calling thread's record, creating it first when needed.  Returns 0 when the
// caller passed a record and the thread has none to copy it into (no memory):
// the call must not go on, or it would work through the defaults instead of
// the caller's functions.  A null caller adopts nothing and returns 1.
int AdoptSettings(const ThreadSettings *caller);
ThreadSettings *CurrentThreadSettings();

#endif
