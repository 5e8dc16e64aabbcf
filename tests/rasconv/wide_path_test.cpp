// The wide form of a name is the \\?\ form of its full path with every part
// as written (a trailing space or dot kept, "." and ".." read as Windows
// reads them), or a refusal: device names, U+FFFD, parts over 255
// characters.  Names already in a device or \\?\ form stay as they are.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "tools/rasconv/files/wide_path.h"

namespace {

// WidePath's result, or "<refused N>".
std::wstring Path(const char *name) {
  uint32_t error = 0;
  wchar_t *wide = WidePath(name, &error);
  std::wstring s = wide ? wide : L"<refused " + std::to_wstring(error) + L">";
  free(wide);
  return s;
}

std::wstring CurrentDirectory() {
  wchar_t dir[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
  std::wstring d(dir, n);
  if (!d.empty() && d.back() == L'\\') d.pop_back();  // a root: "C:\"
  return d;
}

TEST(WidePath, EveryPartAsWritten) {
  const std::wstring here = L"\\\\?\\" + CurrentDirectory();
  const std::wstring drive = L"\\\\?\\" + CurrentDirectory().substr(0, 2);
  const struct {
    const char *name;
    std::wstring wide;
  } cases[] = {
      {"t.ras", here + L"\\t.ras"},
      {"t.ras ", here + L"\\t.ras "},
      {"t.ras.", here + L"\\t.ras."},
      {"t.ras. .", here + L"\\t.ras. ."},
      {"dir. /x.ras", here + L"\\dir. \\x.ras"},
      {"a/./b/../t.ras..", here + L"\\a\\t.ras.."},
      {"a\\\\b\\", here + L"\\a\\b"},
      {"C:\\dir\\..\\..\\t.ras ", L"\\\\?\\C:\\t.ras "},
      {"C:/", L"\\\\?\\C:\\"},
      {"\\top.ras.", drive + L"\\top.ras."},
      {"\\\\server\\share\\x\\..\\t.ras ", L"\\\\?\\UNC\\server\\share\\t.ras "},
      {"\\\\?\\C:\\kept\\..\\as is", L"\\\\?\\C:\\kept\\..\\as is"},
      {"\\\\.\\NUL", L"\\\\.\\NUL"},
      {"", L""},
      {"null.ras", here + L"\\null.ras"},
      {"com10.png", here + L"\\com10.png"},
      {"con1.ras", here + L"\\con1.ras"},
      {"nul/x.ras", here + L"\\nul\\x.ras"},  // only the last part names a device
  };
  for (const auto &c : cases) EXPECT_EQ(Path(c.name), c.wide) << "'" << c.name << "'";
}

TEST(WidePath, RefusesWhatWouldReachAnotherFile) {
  const std::wstring device = L"<refused " + std::to_wstring(ERROR_DEVICE_NAME) + L">";
  const char *devices[] = {"nul",     "NUL.png",   "nul .png", "nul..ras",   "Aux.tar.gz", "con",   "prn.ras",
                           "com1",    "COM9.png",  "lpt1.ras", "lpt9",       "conin$",     "CONOUT$.txt",
                           "dir/aux", "dir\\nul.", "C:nul",    "com\xc2\xb9"};
  for (const char *name : devices) EXPECT_EQ(Path(name), device) << name;
  EXPECT_EQ(Path("out\xef\xbf\xbd.png"), L"<refused " + std::to_wstring(ERROR_NAME_NOT_UTF8) + L">");
  EXPECT_EQ(Path("caf\xe9.ras"), L"<refused " + std::to_wstring(ERROR_NO_UNICODE_TRANSLATION) + L">");
  const std::wstring tooLong = L"<refused " + std::to_wstring(ERROR_FILENAME_EXCED_RANGE) + L">";
  EXPECT_EQ(Path((std::string(256, 'n')).c_str()), tooLong);
  EXPECT_EQ(Path(("dir/" + std::string(256, 'n') + "/x.ras").c_str()), tooLong);
  EXPECT_NE(Path(std::string(255, 'n').c_str()), tooLong);
}

}  // namespace
