// The exported entry points.  Each rejects a null request, adopts the
// caller's settings into the thread's own record, and hands over to the codec.
// A call whose settings cannot be adopted fails before any I/O: going on
// would reach files through the kernel's default functions, not the host's.
#include <windows.h>

#include "boundary/host.h"
#include "sunraster/load.h"
#include "sunraster/probe.h"
#include "sunraster/save.h"
#include "threadrt/attach.h"
#include "threadrt/settings.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) { return LibraryNotify(reason, reserved); }

int32_t WINAPI fltInfo(InfoRequest *request) {
  if (!request) return RESULT_NULL_RECORD;
  if (!AdoptSettings(request->settings)) return RESULT_NO_MEMORY;
  return ProbeRaster(request);
}

int32_t WINAPI fltLoad(LoadRequest *request) {
  if (!request) return RESULT_NULL_RECORD;
  if (!AdoptSettings(request->settings)) return RESULT_NO_MEMORY;
  return LoadRaster(request);
}

int32_t WINAPI fltSave(SaveRequest *request) {
  if (!request) return RESULT_NULL_RECORD;
  if (!AdoptSettings(request->settings)) return RESULT_NO_MEMORY;
  return SaveRaster(request);
}

}  // extern "C"
