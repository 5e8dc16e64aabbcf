#include "threadrt/attach.h"

#include <windows.h>

#include "threadrt/registry.h"

volatile long AttachCount = 0;

int LibraryNotify(uint32_t reason) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: InterlockedIncrement(&AttachCount); break;
    case DLL_PROCESS_DETACH:
      if (InterlockedDecrement(&AttachCount) == 0) CleanupThreadData(1);
      break;
    case DLL_THREAD_DETACH: CleanupThreadData(0); break;
    default: break;
  }
  return 1;
}
