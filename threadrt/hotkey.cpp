#include "threadrt/hotkey.h"

#include <windows.h>

#include "threadrt/settings.h"

// Only WM_CREATE and WM_HOTKEY look up the thread's record.  Other messages
// (WM_DESTROY among them) also arrive while DestroyThreadSettings holds
// SettingsLock, and a lookup that had to create a record would wait for it.
static LRESULT CALLBACK HotKeyWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (message == WM_CREATE) {
    ThreadSettings *record = CurrentThreadSettings();
    if (record->hotKeyCode > 0 &&
        !RegisterHotKey(window, HOTKEY_ID, record->hotKeyModifiers, (UINT)record->hotKeyCode))
      return -1;
    return 0;
  }
  if (message == WM_HOTKEY) {
    if (first == HOTKEY_ID) {
      ThreadSettings *record = CurrentThreadSettings();
      if (record->hotKeyCallback &&
          record->hotKeyCallback(record->hotKeyCode, record->hotKeyModifiers, record->hotKeyUser) != 1) {
        DestroyWindow(window);
        // A later window that reuses the handle must not pass for this one.
        if (record->hotKeyWindow == (void *)window) record->hotKeyWindow = nullptr;
      }
    }
    return 0;
  }
  return DefWindowProcA(window, message, first, second);
}

int RegisterHotKeyClass() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HotKeyWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = HOTKEY_CLASS_NAME;
  return RegisterClassA(&wc) ? 1 : 0;
}

void UnregisterHotKeyClass() { UnregisterClassA(HOTKEY_CLASS_NAME, GetModuleHandleA(nullptr)); }

int ReleaseHotKeyWindow(ThreadSettings *record) {
  HWND window = (HWND)record->hotKeyWindow;
  int unregistered = 0;
  if (window && IsWindow(window)) {
    unregistered = UnregisterHotKey(window, HOTKEY_ID) ? 1 : 0;
    DestroyWindow(window);
  }
  record->hotKeyWindow = nullptr;
  return unregistered;
}

int32_t SetGlobalHotKey(int32_t code, uint32_t modifiers, HotKeyCallback callback, int32_t user) {
  ThreadSettings *record = CurrentThreadSettings();
  if (code != 0 && callback) {
    if (record->hotKeyWindow) ReleaseHotKeyWindow(record);
    record->hotKeyCode = code;
    record->hotKeyModifiers = modifiers;
    record->hotKeyCallback = callback;
    record->hotKeyUser = user;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, HOTKEY_CLASS_NAME, nullptr, WS_POPUP, 0, 0, 20, 20,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    record->hotKeyWindow = (void *)window;
    return window ? RESULT_SUCCESS : RESULT_HOTKEY_WINDOW_FAILED;
  }
  HWND window = (HWND)record->hotKeyWindow;
  if (!window || !IsWindow(window)) return RESULT_HOTKEY_NOT_SET;
  return ReleaseHotKeyWindow(record) ? RESULT_SUCCESS : RESULT_HOTKEY_NOT_SET;
}

// The window class lives as long as any record, and a record's window goes
// with it.  The settings reach this service only through these hooks, which
// are set while the module starts, before any thread can make a record.
namespace {

void BeginGeneration() { RegisterHotKeyClass(); }

void EndRecord(ThreadSettings *record) {
  if (record->hotKeyWindow) ReleaseHotKeyWindow(record);
}

const RecordHooks HotKeyRecordHooks = {BeginGeneration, EndRecord, UnregisterHotKeyClass};

struct HookRegistration {
  HookRegistration() { SetRecordHooks(&HotKeyRecordHooks); }
} hookRegistration;

}  // namespace
