// Per-thread settings: each calling thread gets a private ThreadSettings,
// refreshed from the caller's record at every export call.
#ifndef SUNRAS_SETTINGS_H
#define SUNRAS_SETTINGS_H

#include "boundary/host.h"
#include "threadrt/registry.h"

extern ThreadSlot *volatile SettingsSlot;
extern int32_t LiveSettingsCount;
extern ThreadSettings FallbackSettings;

int EnsureThreadSettings();
void InitThreadSettings(ThreadSettings *record);
void DestroyThreadSettings(void *record);
void AdoptSettings(const ThreadSettings *caller);
ThreadSettings *CurrentThreadSettings();

#endif
