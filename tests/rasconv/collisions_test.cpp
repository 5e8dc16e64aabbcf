// Outputs that meet in one run, on real files: the same output twice (also
// by letter case or through a link), an output that is an input (also by
// another name of the file), and the one allowed meeting, an output that is
// its own input for repair IN IN; and the empty output folder, in which no
// output need be asked for.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "support/scratch_dir.h"
#include "tools/rasconv/files/collisions.h"
#include "tools/rasconv/files/directory.h"

namespace {

struct Case {
  std::vector<const char *> inputs, outputs;
  bool inPlace;
  CollisionKind kind;
  int first, second;
};

TEST(Collisions, RunsWhoseOutputsMeet) {
  ScratchDir dir;
  CreateDirectoryW(L"a", nullptr);
  CreateDirectoryW(L"b", nullptr);
  CreateDirectoryW(L"out", nullptr);
  for (const wchar_t *name : {L"a\\x.ras", L"b\\x.ras", L"a\\y.ras", L"x.png", L"\u03a9.ras"}) ASSERT_TRUE(PutFile(name, "x"));
  const Case cases[] = {
      {{"a/x.ras", "a/y.ras"}, {"out/x.png", "out/y.png"}, false, COLLISION_NONE, 0, 0},
      {{"a/x.ras", "b/x.ras"}, {"out/x.png", "out/x.png"}, false, COLLISION_SAME_OUTPUT, 0, 1},
      {{"a/x.ras", "a/y.ras", "b/x.ras"}, {"out/x.png", "out/y.png", "OUT/X.PNG"}, false, COLLISION_SAME_OUTPUT, 0, 2},
      {{"x.png"}, {"x.png"}, false, COLLISION_OUTPUT_IS_INPUT, 0, 0},   // decode x.png x.png
      {{"a/x.ras"}, {"A/X.RAS"}, true, COLLISION_NONE, 0, 0},           // repair IN IN
      {{"a/x.ras", "a/y.ras"}, {"a/y.ras", "out/y.ras"}, true, COLLISION_OUTPUT_IS_INPUT, 0, 1},
      {{"\xce\xa9.ras"}, {"\xce\xa9.png"}, false, COLLISION_NONE, 0, 0},
      {{"-", "a/x.ras"}, {"-", "out/x.png"}, false, COLLISION_NONE, 0, 0},
  };
  for (const Case &c : cases) {
    Collision found;
    uint32_t error = 0;
    ASSERT_TRUE(FindCollision(c.inputs.data(), c.outputs.data(), static_cast<int>(c.inputs.size()), c.inPlace, true, &found, &error));
    EXPECT_EQ(found.kind, c.kind) << c.inputs[0] << " -> " << c.outputs[0];
    if (c.kind != COLLISION_NONE) {
      EXPECT_EQ(found.first, c.first);
      EXPECT_EQ(found.second, c.second);
    }
  }
}

TEST(Collisions, ThroughALink) {
  ScratchDir dir;
  ASSERT_TRUE(PutFile(L"x.ras", "x"));
  CreateSymbolicLinkW(L"alias.ras", L"x.ras", 0);  // Wine makes none: tests/interop makes Unix ones
  if (GetFileAttributesW(L"alias.ras") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no symbolic links here";
  const char *in[] = {"alias.ras"}, *out[] = {"x.ras"};
  Collision found;
  uint32_t error = 0;
  ASSERT_TRUE(FindCollision(in, out, 1, false, true, &found, &error));
  EXPECT_EQ(found.kind, COLLISION_OUTPUT_IS_INPUT);
}

// Full paths alone do not show that two names of an existing file meet: a
// short (8.3) name is another spelling of the same file, found only once
// the existing output's final path is looked up.
TEST(Collisions, AnExistingOutputByAnotherName) {
  ScratchDir dir;
  ASSERT_TRUE(PutFile(L"a long input name.ras", "x"));
  wchar_t shortName[MAX_PATH];
  DWORD n = GetShortPathNameW(L"a long input name.ras", shortName, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || !wcscmp(shortName, L"a long input name.ras")) GTEST_SKIP() << "no short names here";
  char shortUtf8[MAX_PATH * 3];
  ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, shortName, -1, shortUtf8, sizeof shortUtf8, nullptr, nullptr), 0);
  const char *in[] = {"a long input name.ras", "other.ras"}, *out[] = {"out/other.png", shortUtf8};
  ASSERT_TRUE(PutFile(L"other.ras", "x"));
  Collision found;
  uint32_t error = 0;
  ASSERT_TRUE(FindCollision(in, out, 2, false, true, &found, &error));
  EXPECT_EQ(found.kind, COLLISION_OUTPUT_IS_INPUT) << shortUtf8;
  EXPECT_EQ(found.first, 1);
  EXPECT_EQ(found.second, 0);
}

// Only a folder that is missing or holds nothing at all lets a run skip
// asking for its outputs.
TEST(Collisions, AFolderThatHoldsNothing) {
  ScratchDir dir;
  CreateDirectoryW(L"empty", nullptr);
  CreateDirectoryW(L"file", nullptr);
  ASSERT_TRUE(PutFile(L"file\\x.png", "x"));
  CreateDirectoryW(L"folder", nullptr);
  CreateDirectoryW(L"folder\\inner", nullptr);
  const struct {
    const wchar_t *path;
    bool nothing;
  } cases[] = {{L"missing", true}, {L"empty", true}, {L"empty\\", true}, {L"file", false}, {L"folder", false}};
  for (const auto &c : cases) EXPECT_EQ(DirectoryHoldsNothing(c.path), c.nothing) << c.path;
}

}  // namespace
