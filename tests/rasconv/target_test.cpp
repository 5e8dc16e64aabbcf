// The rules for replacing a target, on real files: what each kind of target
// means, the short temporary name beside it (also beside a name that takes
// the whole length a directory allows), attributes kept, a read-only file
// and a directory refused, a link followed, a failed commit's temporary
// file removed, and writers of one new target all succeeding.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "support/scratch_dir.h"
#include "tools/rasconv/files/exact_name.h"
#include "tools/rasconv/files/target.h"
#include "tools/rasconv/base/utf.h"
#include "tools/rasconv/files/wide_path.h"

namespace {

std::string Utf8(const std::wstring &wide) {
  uint32_t error = 0;
  char *utf8 = Utf8FromWide(wide.c_str(), &error);
  std::string s = utf8 ? utf8 : "";
  free(utf8);
  return s;
}

class TargetTest : public ::testing::Test {
 protected:
  ScratchDir dir;

  // Writes `bytes` through a temporary file and commits it over `name`.
  bool Replace(const std::wstring &name, const std::string &bytes, uint32_t *error) {
    wchar_t *path = WidePath(Utf8(name).c_str(), error);
    Target t = TargetExamine(path);
    free(path);
    EXPECT_TRUE(t.kind == TARGET_NEW || t.kind == TARGET_EXISTING) << t.kind;
    void *handle = nullptr;
    wchar_t *temporary = TemporaryCreate(&t, "target", &handle, error);
    bool ok = temporary && Put(handle, bytes) && TemporaryCommit(temporary, &handle, &t, error);
    TargetFree(&t);
    return ok;
  }

  static bool Put(void *handle, const std::string &bytes) {
    DWORD put = 0;
    return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  }
};

TEST_F(TargetTest, WhatEachTargetMeans) {
  ASSERT_TRUE(PutFile(L"plain.ras", "old"));
  ASSERT_TRUE(PutFile(L"locked.ras", "old"));
  SetFileAttributesW(L"locked.ras", FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(L"folder.ras", nullptr);
  const struct {
    const wchar_t *name;
    TargetKind kind;
  } cases[] = {
      {L"new.ras", TARGET_NEW},          {L"plain.ras", TARGET_EXISTING}, {L"PLAIN.RAS", TARGET_EXISTING},
      {L"locked.ras", TARGET_READ_ONLY}, {L"folder.ras", TARGET_DIRECTORY}, {L"NUL", TARGET_DIRECT},
      {L"no\\such\\dir.ras", TARGET_NEW},  // the create then says what is missing
  };
  for (const auto &c : cases) {
    Target t = TargetExamine(c.name);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    TargetFree(&t);
  }
  SetFileAttributesW(L"locked.ras", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(TargetTest, ATemporaryFileIsShortAndBesideTheTarget) {
  CreateDirectoryW(L"out", nullptr);
  Target t = TargetExamine(L"out\\photo.png");
  uint32_t error = 0;
  void *firstHandle = nullptr, *secondHandle = nullptr;
  wchar_t *first = TemporaryCreate(&t, "target", &firstHandle, &error);
  wchar_t *second = TemporaryCreate(&t, "target", &secondHandle, &error);
  ASSERT_TRUE(first && second && firstHandle && secondHandle);
  TemporaryClose(&firstHandle);
  TemporaryClose(&secondHandle);
  std::wstring name = first;
  EXPECT_EQ(name.rfind(L"out\\rasconv-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), L".tmp");
  EXPECT_LE(name.size() - 4, 4u + 30u);
  EXPECT_NE(name, std::wstring(second));  // each output its own
  EXPECT_NE(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES);  // made at once: the name is taken
  TemporaryDiscard(first);
  TemporaryDiscard(second);
  EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
  TargetFree(&t);
}

TEST_F(TargetTest, ReplacesNewAndOldTargetsWhole) {
  uint32_t error = 0;
  std::wstring longName = std::wstring(236, L'n') + L".ras";  // 240 characters
  for (const std::wstring &name : {std::wstring(L"new.ras"), std::wstring(L"\u03a9mega.ras"), longName}) {
    EXPECT_TRUE(Replace(name, "first, longer", &error)) << error;
    EXPECT_TRUE(Replace(name, "second", &error)) << error;
    wchar_t *path = WidePath(Utf8(name).c_str(), &error);
    EXPECT_EQ(FileBytes(path), "second");
    free(path);
  }
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(L"rasconv-*", &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "left behind: " << found.cFileName;
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST_F(TargetTest, TheNewFileKeepsTheAttributes) {
  ASSERT_TRUE(PutFile(L"kept.ras", "old"));
  SetFileAttributesW(L"kept.ras", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  uint32_t error = 0;
  ASSERT_TRUE(Replace(L"kept.ras", "new", &error)) << error;
  EXPECT_EQ(FileBytes(L"kept.ras"), "new");
  DWORD attributes = GetFileAttributesW(L"kept.ras");
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << attributes;
}

TEST_F(TargetTest, ALinkIsFollowed) {
  ASSERT_TRUE(PutFile(L"real.ras", "old"));
  // Wine says it made the link and makes none: tests/interop makes Unix ones.
  CreateSymbolicLinkW(L"link.ras", L"real.ras", 0);
  if (GetFileAttributesW(L"link.ras") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no symbolic links here";
  uint32_t error = 0;
  ASSERT_TRUE(Replace(L"link.ras", "new", &error)) << error;
  EXPECT_EQ(FileBytes(L"real.ras"), "new");
  Target t = TargetExamine(L"link.ras");  // still a link to the same file
  EXPECT_EQ(t.kind, TARGET_EXISTING);
  EXPECT_NE(std::wstring(t.path).find(L"real.ras"), std::wstring::npos) << t.path;
  TargetFree(&t);
}

TEST_F(TargetTest, AnInterruptedRunCommitsNothingMore) {
  // The clean-up itself runs when a console event arrives (tests/interop
  // sends one); here the commit of a discarded file fails and says why.
  Target t = TargetExamine(L"gone.ras");
  uint32_t error = 0;
  void *handle = nullptr;
  wchar_t *temporary = TemporaryCreate(&t, "target", &handle, &error);
  ASSERT_NE(temporary, nullptr);
  TemporaryClose(&handle);
  DeleteFileW(temporary);  // as the clean-up does
  EXPECT_FALSE(TemporaryCommit(temporary, &handle, &t, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(L"gone.ras"), INVALID_FILE_ATTRIBUTES);
  TargetFree(&t);
}

// A commit whose rename itself fails leaves no temporary file behind and
// keeps what is there: renamed through the open handle, by name (the handle
// closed for a writer that opens the name), and over an existing file.  A
// directory takes a new target's name after the target was examined; an
// existing target is held open, unshared, by another program.
TEST_F(TargetTest, AFailedRenameDeletesTheTemporaryFile) {
  const struct {
    const wchar_t *name;
    bool existing, byName;
  } cases[] = {{L"new.png", false, false}, {L"named.png", false, true}, {L"old.png", true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    if (c.existing) {
      ASSERT_TRUE(PutFile(c.name, "old"));
    }
    Target t = TargetExamine(c.name);
    uint32_t error = 0;
    void *handle = nullptr;
    wchar_t *temporary = TemporaryCreate(&t, "target", &handle, &error);
    ASSERT_NE(temporary, nullptr);
    std::wstring made = temporary;
    ASSERT_TRUE(Put(handle, "new"));
    if (c.byName) TemporaryClose(&handle);
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.existing) holder = CreateFileW(c.name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    else CreateDirectoryW(c.name, nullptr);
    EXPECT_FALSE(TemporaryCommit(temporary, &handle, &t, &error));
    EXPECT_NE(error, 0u);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetFileAttributesW(made.c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(made) << " left behind";
    if (c.existing) {
      CloseHandle(holder);
      EXPECT_EQ(FileBytes(c.name), "old");
    } else {
      EXPECT_TRUE(GetFileAttributesW(c.name) & FILE_ATTRIBUTE_DIRECTORY);
      RemoveDirectoryW(c.name);
    }
    TargetFree(&t);
  }
}

// Writers of one target that was new when each of them looked: every commit
// succeeds, and the target holds one writer's bytes whole.
TEST_F(TargetTest, WritersOfOneNewTargetAllSucceed) {
  const int WRITERS = 4;
  Target t[WRITERS];
  void *handle[WRITERS];
  wchar_t *temporary[WRITERS];
  for (int i = 0; i < WRITERS; i++) {
    t[i] = TargetExamine(L"same.png");
    ASSERT_EQ(t[i].kind, TARGET_NEW);
    uint32_t error = 0;
    temporary[i] = TemporaryCreate(&t[i], "same.png", &handle[i], &error);
    ASSERT_NE(temporary[i], nullptr);
    ASSERT_TRUE(Put(handle[i], "writer " + std::to_string(i)));
    if (i % 2) TemporaryClose(&handle[i]);  // by name too
  }
  for (int i = 0; i < WRITERS; i++) {
    uint32_t error = 0;
    EXPECT_TRUE(TemporaryCommit(temporary[i], &handle[i], &t[i], &error)) << i << ": " << error;
    EXPECT_EQ(FileBytes(L"same.png"), "writer " + std::to_string(i));  // the last one wins
    TargetFree(&t[i]);
  }
}

// A target the run found missing is not asked about again: written whole,
// and in the second round put in place of the file that is there by then
// (another program's, made after the run looked); the temporary file, made
// by its exact name, is found by its usual one.
TEST_F(TargetTest, APlannedNewTargetIsWrittenWithoutAQuestion) {
  CreateDirectoryW(L"out", nullptr);
  for (const char *bytes : {"first", "second"}) {
    Target t = TargetPlannedNew(L"out\\planned.png");
    EXPECT_EQ(t.kind, TARGET_NEW);
    EXPECT_TRUE(t.unasked);
    uint32_t error = 0;
    void *handle = nullptr;
    wchar_t *temporary = TemporaryCreate(&t, "planned.png", &handle, &error);
    ASSERT_NE(temporary, nullptr) << error;
    EXPECT_NE(GetFileAttributesW(temporary), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(Put(handle, bytes));
    EXPECT_TRUE(TemporaryCommit(temporary, &handle, &t, &error)) << error;
    EXPECT_EQ(FileBytes(L"out\\planned.png"), bytes);
    TargetFree(&t);
  }
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(L"out\\rasconv-*", &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "left behind: " << found.cFileName;
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

// Under Wine an exact name reaches the file of that very spelling (letter
// case counts); names it cannot spell exactly have none.
TEST_F(TargetTest, AnExactNameIsLookedUpAsWritten) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) GTEST_SKIP() << "not under Wine";
  CreateDirectoryW(L"out", nullptr);
  ASSERT_TRUE(PutFile(L"out\\here.ras", "bytes"));
  const struct {
    const wchar_t *name;
    const char *reached;  // null: no exact name
  } cases[] = {
      {L"out\\here.ras", "bytes"},
      {L"out\\HERE.RAS", "<missing>"},
      {L"out\\caf\u00e9.ras", nullptr},
      {L"out\\what?.ras", nullptr},  // no Windows name
      {L"here.ras", nullptr},  // no folder to look up
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    wchar_t *exact = ExactName(c.name);
    EXPECT_EQ(exact != nullptr, c.reached != nullptr);
    if (exact && c.reached) {
      EXPECT_EQ(std::wstring(exact).rfind(L"\\\\?\\unix\\", 0), 0u) << Utf8(exact);
      EXPECT_EQ(FileBytes(exact), c.reached);
    }
    free(exact);
  }
}

}  // namespace
