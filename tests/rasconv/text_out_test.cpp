// Text reaches a console as UTF-16 (read back from the screen buffer) and a
// file as its UTF-8 bytes, in order with what stdio wrote before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "support/scratch_dir.h"
#include "tools/rasconv/run/text_out.h"

namespace {

const char NAMES[] = "\xce\xa9mega \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e emoji\xf0\x9f\x98\x80 caf\xc3\xa9";
const wchar_t WIDE[] = L"\u03a9mega \u65e5\u672c\u8a9e emoji\xd83d\xde00 caf\u00e9";

TEST(TextOut, AFileGetsTheUtf8Bytes) {
  ScratchDir dir;
  FILE *f = _wfopen(L"out.txt", L"wb");
  ASSERT_NE(f, nullptr);
  fputs("before ", f);
  EXPECT_TRUE(TextWrite(f, NAMES, sizeof NAMES - 1));
  EXPECT_TRUE(TextPrint(f, " %s %d", "after", 7));
  fclose(f);
  EXPECT_EQ(FileBytes(L"out.txt"), std::string("before ") + NAMES + " after 7");
}

TEST(TextOut, AConsoleGetsEveryCharacter) {
  FreeConsole();  // a console of the test's own, whose screen can be read back
  ASSERT_TRUE(AllocConsole());
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  FILE *console = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(screen), _O_WRONLY), "w");
  ASSERT_NE(console, nullptr);
  fputs("> ", console);  // buffered by stdio: must come first
  EXPECT_TRUE(TextPrint(console, "%s", NAMES));
  fflush(console);
  std::wstring expected = std::wstring(L"> ") + WIDE;
  std::wstring shown(expected.size(), L' ');
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, &shown[0], static_cast<DWORD>(shown.size()), COORD{0, 0}, &got));
  EXPECT_EQ(shown, expected);
  fclose(console);
  FreeConsole();
}

}  // namespace
