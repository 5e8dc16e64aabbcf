// The seed corpus and every input that ever failed, run through the fuzz
// targets as ordinary tests: once with the limits the fuzzer runs with, once
// with the native host's full limits, which reach the large images (wide
// rows, many rows and blocks, large byte-encoded buffers).  A finding aborts
// the program; the input being run is printed first.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/native_host.h"
#include "fuzz/targets.h"
#include "testkit/bytes.h"

namespace {

std::string current;

void OnDeath() {
  fprintf(stderr, "\nwhile running %s%s\n", current.c_str(), NativeHost::FullLimits() ? " with full limits" : "");
}
void OnAbort(int) {
  OnDeath();
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

std::vector<std::string> Files(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.' && std::string(e->d_name) != "README.md") names.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs every file of the target's corpus and regression folders under both
// limits; returns the count of corpus files.
size_t RunFolders(const char *target, int (*fn)(const uint8_t *, size_t)) {
  __sanitizer_set_death_callback(OnDeath);  // sanitizer reports
  signal(SIGABRT, OnAbort);                  // failed checks of a target
  size_t corpus = 0;
  for (const char *kind : {"corpus", "regressions"}) {
    for (const std::string &path : Files(std::string(FUZZ_DIR) + "/" + kind + "/" + target)) {
      Bytes bytes = FileBytes(path);
      current = path;
      for (bool full : {false, true}) {
        NativeHost::UseFullLimits(full);
        fn(bytes.data(), bytes.size());
      }
      NativeHost::UseFullLimits(false);
      corpus += kind[0] == 'c';
    }
  }
  current.clear();
  return corpus;
}

}  // namespace

TEST(FuzzInputs, ProbeLoad) { EXPECT_GT(RunFolders("probe_load", FuzzProbeLoad), 0u); }
TEST(FuzzInputs, RoundTrip) { EXPECT_GT(RunFolders("round_trip", FuzzRoundTrip), 0u); }
TEST(FuzzInputs, Save) { EXPECT_GT(RunFolders("save", FuzzSave), 0u); }
TEST(FuzzInputs, Analyse) { EXPECT_GT(RunFolders("analyse", FuzzAnalyse), 0u); }
TEST(FuzzInputs, Netpbm) { EXPECT_GT(RunFolders("netpbm", FuzzNetpbm), 0u); }
TEST(FuzzInputs, Bmp) { EXPECT_GT(RunFolders("bmp", FuzzBmp), 0u); }
TEST(FuzzInputs, Tga) { EXPECT_GT(RunFolders("tga", FuzzTga), 0u); }
TEST(FuzzInputs, Gif) { EXPECT_GT(RunFolders("gif", FuzzGif), 0u); }
TEST(FuzzInputs, Png) { EXPECT_GT(RunFolders("png", FuzzPng), 0u); }
TEST(FuzzInputs, Jpeg) { EXPECT_GT(RunFolders("jpeg", FuzzJpeg), 0u); }
