// Names in UTF-8 and UTF-16: what is valid converts exactly both ways, what
// is not is refused (never a look-alike), and only the shown form for
// messages replaces it with U+FFFD.  The wide command line splits into
// UTF-8 arguments; system errors read as text.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "tools/rasconv/run/command_line.h"
#include "tools/rasconv/run/system_error.h"
#include "tools/rasconv/base/utf.h"

namespace {

// Turns both outcomes into one string, so a single comparison checks the text or the refusal with
// its error code: a refusal with code 1113 reads "<refused 1113>". The buffer is copied into the
// string before it is freed.
std::string Utf8(const std::wstring &wide) {
  uint32_t error = 0;
  char *utf8 = Utf8FromWide(wide.c_str(), &error);
  std::string s = utf8 ? utf8 : "<refused " + std::to_string(error) + ">";
  free(utf8);
  return s;
}

// The same for the other direction. The name goes in through c_str(), so it ends at the first zero
// byte.
std::wstring Wide(const std::string &utf8) {
  uint32_t error = 0;
  wchar_t *wide = WideFromUtf8(utf8.c_str(), &error);
  std::wstring s = wide ? wide : L"<refused " + std::to_wstring(error) + L">";
  free(wide);
  return s;
}

TEST(Unicode, ValidNamesConvertExactlyBothWays) {
  const struct {
    const wchar_t *wide;
    const char *utf8;
  } cases[] = {
      {L"", ""},
      {L"plain.ras", "plain.ras"},
      {L"caf\u00e9.ras", "caf\xc3\xa9.ras"},
      {L"\u03a9mega.ras", "\xce\xa9mega.ras"},
      {L"\u65e5\u672c\u8a9e.ras", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.ras"},
      {L"emoji\xd83d\xde00.ras", "emoji\xf0\x9f\x98\x80.ras"},
      {L"\xdbff\xdfff", "\xf4\x8f\xbf\xbf"},  // U+10FFFF, the last character
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Utf8(c.wide), c.utf8);
    EXPECT_EQ(Wide(c.utf8), c.wide) << c.utf8;
  }
}

TEST(Unicode, InvalidInputIsRefusedNotReplaced) {
  const std::string refused = "<refused " + std::to_string(ERROR_NO_UNICODE_TRANSLATION) + ">";
  const std::wstring wideRefused = L"<refused " + std::to_wstring(ERROR_NO_UNICODE_TRANSLATION) + L">";
  const wchar_t *badWide[] = {L"a\xd800.ras", L"\xdc00", L"x\xd83d"};  // lone high, lone low, cut pair
  for (const wchar_t *w : badWide) EXPECT_EQ(Utf8(w), refused);
  const char *badUtf8[] = {
      "caf\xe9.ras",         // a Latin-1 byte
      "\xc0\xaf",            // overlong '/'
      "\xed\xa0\x80",        // an encoded surrogate
      "\xf4\x90\x80\x80",    // above U+10FFFF
      "\xe2\x82",            // cut sequence
      "\x80x",               // stray continuation byte
  };
  for (const char *u : badUtf8) EXPECT_EQ(Wide(u), wideRefused) << u;
}

TEST(Unicode, ShownFormsMarkWhatIsNotValid) {
  char *shown = Utf8ShownFromWide(L"a\xd800z");
  // One lone surrogate becomes one U+FFFD, which is EF BF BD in UTF-8, and the "z" after it is
  // kept.
  EXPECT_STREQ(shown, "a\xef\xbf\xbdz");
  free(shown);
  size_t length = 0;
  // The 4 counts bytes (c, a, f, E9), while the length handed back counts UTF-16 units, here also
  // 4. The comparison uses that length, not a terminator.
  wchar_t *wide = WideShownFromUtf8("caf\xe9", 4, &length);
  EXPECT_EQ(std::wstring(wide, length), L"caf\xfffd");
  free(wide);
  // Here length still holds 4 from the call above, so the 0 has to be written by this call.
  wide = WideShownFromUtf8("", 0, &length);
  EXPECT_EQ(length, 0u);
  free(wide);
}

TEST(CommandLine, ArgumentsComeInUtf8AsWindowsSplitsThem) {
  Arguments a;
  // Quotes keep the name with a space as one argument, and \" gives a literal quote. With the
  // program name at index 0 that makes six arguments.
  ASSERT_TRUE(ArgumentsFromCommandLine(L"rasconv.exe info \u03a9mega.ras \"\u65e5 \u672c.ras\" emoji\xd83d\xde00.ras \\\"q\\\"", &a));
  ASSERT_EQ(a.count, 6);
  EXPECT_STREQ(a.values[1], "info");
  EXPECT_STREQ(a.values[2], "\xce\xa9mega.ras");
  EXPECT_STREQ(a.values[3], "\xe6\x97\xa5 \xe6\x9c\xac.ras");
  EXPECT_STREQ(a.values[4], "emoji\xf0\x9f\x98\x80.ras");
  EXPECT_STREQ(a.values[5], "\"q\"");
  // The array ends in a null pointer after the last argument, as argv does.
  EXPECT_EQ(a.values[6], nullptr);
  EXPECT_EQ(a.invalid, -1);
  ArgumentsFree(&a);
}

TEST(CommandLine, AnArgumentThatIsNotValidIsMarkedAndShown) {
  Arguments a;
  ASSERT_TRUE(ArgumentsFromCommandLine(L"rasconv.exe info good.ras bad\xdc00.ras worse\xd800.ras", &a));
  ASSERT_EQ(a.count, 5);
  // Indexes count from the program name, so "bad" is 3 and "worse" is 4. Both are invalid, and the
  // first is the one reported.
  EXPECT_EQ(a.invalid, 3);
  EXPECT_STREQ(a.values[3], "bad\xef\xbf\xbd.ras");
  ArgumentsFree(&a);
}

TEST(SystemError, CodesReadAsTextInsideASentence) {
  char text[200];
  SystemErrorText(ERROR_FILENAME_EXCED_RANGE, text, sizeof text);
  // The wording depends on the system's language, so only its shape is checked: not the numeric
  // fallback, no capital at the start, no full stop or line break at the end.
  EXPECT_STRNE(text, "system error 206");
  EXPECT_FALSE(text[0] >= 'A' && text[0] <= 'Z') << text;
  size_t n = strlen(text);
  // Must stop the test here, since an empty text would make n - 1 wrap around below.
  ASSERT_GT(n, 0u);
  EXPECT_NE(text[n - 1], '.') << text;
  EXPECT_NE(text[n - 1], '\n') << text;
  // Bit 29 marks codes that Windows leaves to applications, so the system has no text for this one
  // and the number is shown in decimal.
  SystemErrorText(0x20001234u, text, sizeof text);
  EXPECT_STREQ(text, "system error 536875572");
}

TEST(SystemError, ATextCutShortStaysInItsBuffer) {
  char text[8];
  // With no zero byte left in the buffer, a length of 7 can only come from a terminator written
  // into the eighth byte.
  memset(text, 'x', sizeof text);
  SystemErrorText(ERROR_FILENAME_EXCED_RANGE, text, sizeof text);
  EXPECT_EQ(strlen(text), sizeof text - 1);
}

}  // namespace
