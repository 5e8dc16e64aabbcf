// Wildcards as rasconv expands them: the matching rules, the listing order,
// and a directory with look-alikes the expansion must leave out (a short
// 8.3 name, a hidden file, a directory, another extension).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "tools/rasconv/files/wildcard.h"

namespace {

// A pattern must cover the whole name, letter case ignored. "*" may take nothing, as in ".ras",
// while "?" takes exactly one character, so a surrogate pair counts once. "*a*b*" refuses "xbYaz"
// because no b follows the a.
TEST(Wildcard, MatchingRules) {
  const struct {
    const wchar_t *pattern, *name;
    bool match;
  } cases[] = {
      {L"*.ras", L"photo.ras", true},
      {L"*.ras", L"PHOTO.RAS", true},
      {L"*.ras", L"photo.rasx", false},
      {L"*.ras", L"photo.ras.png", false},
      {L"*.ras", L".ras", true},
      {L"p?oto.ras", L"photo.ras", true},
      {L"p?oto.ras", L"poto.ras", false},
      {L"?mega.ras", L"\u03a9mega.ras", true},
      {L"?mega.ras", L"\u03c9MEGA.RAS", true},       // Greek letter case too
      {L"emoji?.ras", L"emoji\xd83d\xde00.ras", true},  // one character, two units
      {L"emoji??.ras", L"emoji\xd83d\xde00.ras", false},
      {L"*a*b*", L"xbYaz", false},
      {L"*a*b*", L"xaybz", true},
      {L"*.*", L"README", true},                      // NAME.* takes NAME
      {L"read*.*", L"readme.txt", true},
      {L"*.", L"README", false},
      {L"*", L"anything", true},
  };
  for (const auto &c : cases) EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.match) << c.pattern << L" " << c.name;
}

TEST(Wildcard, NtfsOrderLetterCaseIgnored) {
  // Upper case first: "_" (0x5F) comes after every letter.
  std::vector<const wchar_t *> order = {L"a.ras", L"B.ras", L"b.ras", L"b2.ras", L"c.ras", L"_x", L"\u03a9.ras", L"\u65e5.ras"};
  // Each neighbour must compare strictly less, so names that differ only in case still have a
  // fixed order: "B.ras" before "b.ras". "b.ras" precedes "b2.ras" because "." (0x2E) is below "2"
  // (0x32).
  for (size_t i = 0; i + 1 < order.size(); i++) EXPECT_LT(CompareNames(order[i], order[i + 1]), 0) << order[i];
  EXPECT_EQ(CompareNames(L"a.ras", L"a.ras"), 0);
}

// Runs one expansion, checks its outcome and returns the names. They are copied into strings
// before NameListFree releases the list. The error code is passed on only when the caller gives a
// place for it.
std::vector<std::string> Expand(const char *pattern, Expansion expected, uint32_t *error = nullptr) {
  NameList names = NameListEmpty();
  uint32_t e = 0;
  EXPECT_EQ(ExpandWildcard(pattern, &names, &e), expected) << pattern;
  if (error) *error = e;
  std::vector<std::string> out(names.names, names.names + names.count);
  NameListFree(&names);
  return out;
}

class WildcardDir : public ::testing::Test {
 protected:
  ScratchDir dir;
  void SetUp() override {
    for (const wchar_t *name : {L"b.ras", L"A.ras", L"\u03a9mega.ras", L"c.rasx", L"c.png", L".hidden.ras",
                                L"sub\\z.ras", L"sub\\y.RAS"}) {
      // Needed before the files in sub can be written. Later rounds find the directory already
      // there, and that failure is ignored.
      CreateDirectoryW(L"sub", nullptr);
      ASSERT_TRUE(PutFile(name, "x"));
    }
    // A leading dot does not hide a file on Windows; the attribute does.
    SetFileAttributesW(L".hidden.ras", FILE_ATTRIBUTE_HIDDEN);
    // The name matches "*.ras", so only its being a directory can keep it out of the result.
    CreateDirectoryW(L"dir.ras", nullptr);
  }
};

TEST_F(WildcardDir, FilesOnlyByLongNameInOrder) {
  // c.rasx has the short name C~1.RAS (or the like): not taken.
  EXPECT_EQ(Expand("*.ras", EXPANDED), (std::vector<std::string>{"A.ras", "b.ras", "\xce\xa9mega.ras"}));
  EXPECT_EQ(Expand("?mega.*", EXPANDED), (std::vector<std::string>{"\xce\xa9mega.ras"}));
}

TEST_F(WildcardDir, TheDirectoryPartStaysAsWritten) {
  // The slash comes back as typed, and y precedes z although z.ras was created first.
  EXPECT_EQ(Expand("sub/*.ras", EXPANDED), (std::vector<std::string>{"sub/y.RAS", "sub/z.ras"}));
  EXPECT_EQ(Expand(".\\sub\\z*", EXPANDED), (std::vector<std::string>{".\\sub\\z.ras"}));
}

TEST_F(WildcardDir, NothingToTakeIsSaid) {
  uint32_t error = 0;
  EXPECT_TRUE(Expand("*.gif", EXPAND_NO_MATCH).empty());
  // No directory of this name was created, so this is a failure with an error code, unlike "*.gif"
  // above, where the directory is listed but nothing matches.
  EXPECT_TRUE(Expand("empty\\*.ras", EXPAND_FAILED, &error).empty());
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  // "s*" would fit sub, which does hold z.ras, so the refusal comes from the wildcard in the
  // directory part and not from a missing file.
  EXPECT_TRUE(Expand("s*/z.ras", EXPAND_DIRECTORY_WILDCARD).empty());
}

TEST(Wildcard, OnlyTheNameCanHoldWildcards) {
  EXPECT_TRUE(HasWildcard("*.ras"));
  EXPECT_TRUE(HasWildcard("dir/photo?.ras"));
  EXPECT_FALSE(HasWildcard("photo.ras"));
  EXPECT_FALSE(HasWildcard("\\\\?\\C:\\photo.ras"));
  EXPECT_TRUE(HasWildcard("\\\\?\\C:\\*.ras"));
}

}  // namespace
