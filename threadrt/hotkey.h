// Per-thread global hot key: a hidden top-most window of its own class that
// owns the hot key and calls the record's callback when it fires.
#ifndef SUNRAS_HOTKEY_H
#define SUNRAS_HOTKEY_H

#include "boundary/host.h"

enum { HOTKEY_ID = 555 };
#define HOTKEY_CLASS_NAME "BrixGlobalHotKeyClass"

// Arms (code != 0 and a callback) or disarms the calling thread's hot key.
int32_t SetGlobalHotKey(int32_t code, uint32_t modifiers, HotKeyCallback callback, int32_t user);
int RegisterHotKeyClass();
void UnregisterHotKeyClass();
// Unregisters the hot key and destroys the window of a record, if it exists;
// clears hotKeyWindow.  Returns 1 when the hot key was unregistered.
int ReleaseHotKeyWindow(ThreadSettings *record);

#endif
