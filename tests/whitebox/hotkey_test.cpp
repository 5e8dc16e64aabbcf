// The global hot key linked in directly: arm, disarm and re-arm, a window
// without a hot key, the callback's results with WM_HOTKEY posted and the
// thread's messages dispatched, and the release with the thread's record.
#include <gtest/gtest.h>

#include "support/plugin.h"
#include "support/runtime_thread.h"
#include "threadrt/hotkey.h"
#include "threadrt/settings.h"

namespace {

struct Call {
  int32_t code;
  uint32_t modifiers;
  int32_t user;
};
std::vector<Call> calls;
int32_t answer = 1;
int32_t SUNRAS_CALL Callback(int32_t code, uint32_t modifiers, int32_t user) {
  calls.push_back({code, modifiers, user});
  return answer;
}

const uint32_t MODS = MOD_CONTROL | MOD_ALT;

// True when the key combination is free: the test itself can take it.
bool KeyFree(UINT vk, UINT mods = MODS) {
  if (!RegisterHotKey(nullptr, 0x3000, mods, vk)) return false;
  UnregisterHotKey(nullptr, 0x3000);
  return true;
}

HWND Window() { return (HWND)CurrentThreadSettings()->hotKeyWindow; }

void Press(HWND w, WPARAM id = HOTKEY_ID) {
  PostMessageA(w, WM_HOTKEY, id, MAKELPARAM(MODS, VK_F9));
  PumpMessages();
}

class HotKeyTest : public ::testing::Test {
 protected:
  int32_t baseline = 0;
  void SetUp() override {
    CleanupThreadData(1);
    baseline = Kernel::LiveBlocks();
    calls.clear();
    answer = 1;
  }
  void TearDown() override {
    CleanupThreadData(1);  // releases any window left armed
    PumpMessages();
    EXPECT_EQ(Kernel::LiveBlocks(), baseline);
    EXPECT_TRUE(KeyFree(VK_F9) && KeyFree(VK_F10)) << "a hot key outlived its record";
  }
};

TEST_F(HotKeyTest, ArmDisarmAndRearm) {
  ASSERT_TRUE(KeyFree(VK_F9));
  ASSERT_EQ(SetGlobalHotKey(VK_F9, MODS, Callback, 7), 1);
  HWND first = Window();
  ASSERT_TRUE(IsWindow(first));
  EXPECT_FALSE(KeyFree(VK_F9)) << "hot key not registered";
  ThreadSettings *r = CurrentThreadSettings();
  EXPECT_EQ(r->hotKeyCode, VK_F9);
  EXPECT_EQ(r->hotKeyModifiers, MODS);
  EXPECT_EQ(r->hotKeyCallback, Callback);
  EXPECT_EQ(r->hotKeyUser, 7);
  char cls[64] = {};
  GetClassNameA(first, cls, sizeof cls);
  EXPECT_STREQ(cls, "BrixGlobalHotKeyClass");
  EXPECT_FALSE(IsWindowVisible(first));
  EXPECT_TRUE(GetWindowLongA(first, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // Arming again releases the first window and key before making the new ones.
  ASSERT_EQ(SetGlobalHotKey(VK_F10, MODS, Callback, 8), 1);
  HWND second = Window();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  EXPECT_TRUE(KeyFree(VK_F9));
  EXPECT_FALSE(KeyFree(VK_F10));

  // Code 0 disarms; so does a missing callback; with nothing armed: -312.
  EXPECT_EQ(SetGlobalHotKey(0, MODS, Callback, 8), 1);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(KeyFree(VK_F10));
  EXPECT_EQ(SetGlobalHotKey(0, 0, Callback, 0), RESULT_HOTKEY_NOT_SET);
  EXPECT_EQ(SetGlobalHotKey(VK_F10, MODS, nullptr, 0), RESULT_HOTKEY_NOT_SET);
  ASSERT_EQ(SetGlobalHotKey(VK_F10, MODS, Callback, 0), 1);
  EXPECT_EQ(SetGlobalHotKey(VK_F10, MODS, nullptr, 0), 1);
  EXPECT_TRUE(KeyFree(VK_F10));
  EXPECT_TRUE(calls.empty());
}

TEST_F(HotKeyTest, NegativeCodeMakesAWindowWithoutHotKey) {
  ASSERT_EQ(SetGlobalHotKey(-5, MODS, Callback, 0), 1);
  HWND w = Window();
  EXPECT_TRUE(IsWindow(w));
  // Nothing to unregister: the window goes all the same, the result says so.
  EXPECT_EQ(SetGlobalHotKey(0, 0, Callback, 0), RESULT_HOTKEY_NOT_SET);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(HotKeyTest, CallbackResults) {
  // 1 keeps the window: called at every press, with code, modifiers, user.
  ASSERT_EQ(SetGlobalHotKey(VK_F9, MODS, Callback, 33), 1);
  HWND w = Window();
  Press(w);
  Press(w);
  Press(w, HOTKEY_ID + 1);  // another identifier: not ours
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].code, VK_F9);
  EXPECT_EQ(calls[1].modifiers, MODS);
  EXPECT_EQ(calls[1].user, 33);
  EXPECT_TRUE(IsWindow(w));

  // Any other result destroys the window and forgets it: called once.
  for (int32_t result : {0, 2}) {
    SCOPED_TRACE(result);
    calls.clear();
    answer = result;
    ASSERT_EQ(SetGlobalHotKey(VK_F9, MODS, Callback, 33), 1);
    w = Window();
    Press(w);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(KeyFree(VK_F9));
    Press(w);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(SetGlobalHotKey(0, 0, Callback, 0), RESULT_HOTKEY_NOT_SET);
  }
}

TEST_F(HotKeyTest, TakenKeyFailsTheWindowAndKeepsTheValues) {
  ASSERT_TRUE(RegisterHotKey(nullptr, 0x3001, MODS, VK_F9));
  EXPECT_EQ(SetGlobalHotKey(VK_F9, MODS, Callback, 5), RESULT_HOTKEY_WINDOW_FAILED);
  UnregisterHotKey(nullptr, 0x3001);
  ThreadSettings *r = CurrentThreadSettings();
  EXPECT_EQ(r->hotKeyWindow, nullptr);
  EXPECT_EQ(r->hotKeyCode, VK_F9);
  EXPECT_EQ(r->hotKeyUser, 5);
  EXPECT_EQ(SetGlobalHotKey(0, 0, Callback, 0), RESULT_HOTKEY_NOT_SET);
}

TEST_F(HotKeyTest, RecordDestructionReleasesTheHotKey) {
  // On this thread, then on a thread of its own with another record alive.
  ASSERT_EQ(SetGlobalHotKey(VK_F9, MODS, Callback, 0), 1);
  HWND w = Window();
  CleanupThreadData(0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(KeyFree(VK_F9));
  EXPECT_EQ(LiveSettingsCount, 0);

  CurrentThreadSettings();
  TestThread t;
  t.Run([&] {
    EXPECT_EQ(SetGlobalHotKey(VK_F10, MODS, Callback, 0), 1);
    w = Window();
  });
  EXPECT_FALSE(KeyFree(VK_F10));
  t.Run([] { CleanupThreadData(0); });
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(KeyFree(VK_F10));
  EXPECT_EQ(LiveSettingsCount, 1);
}

}  // namespace
