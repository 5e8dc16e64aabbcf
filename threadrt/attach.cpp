#include "threadrt/attach.h"

#include <windows.h>

#include "threadrt/codec_choice.h"
#include "threadrt/hotkey.h"
#include "threadrt/registry.h"
#include "threadrt/spinlock.h"

volatile long AttachCount = 0;

int LibraryNotify(uint32_t reason, const void *ending) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      InterlockedIncrement(&AttachCount);
      ChooseCodecPath();
      break;
    case DLL_PROCESS_DETACH:
      // When the process ends, the system has already stopped every other
      // thread wherever it was, possibly holding one of the spin locks, and
      // the sweep would wait for ever; the system reclaims the memory.
      if (InterlockedDecrement(&AttachCount) == 0 && !ending) {
        CleanupThreadData(1);
        // The module leaves the process: a class still registered would send
        // any later window of its name into unmapped code, so it goes
        // whatever the record count says.
        SpinLockAcquire(&SettingsLock);
        UnregisterHotKeyClass();
        SpinLockRelease(&SettingsLock);
      }
      break;
    case DLL_THREAD_DETACH: CleanupThreadData(0); break;
    default: break;
  }
  return 1;
}
