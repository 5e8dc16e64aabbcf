// How often each command opens and reads its input: the plug-in's calls and
// the converter's own whole-file reads all go through the host's I/O table,
// which the test wraps with counters.  decode loads a file once (the probe
// and the damage check's whole-file read aside), also when its colour map is
// shorter than its depth allows.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "tools/rasconv/commands/commands.h"

namespace {

struct Counts {
  int opens, reads;
};

// The calls of the real table on the file named `watched`.
struct Counter {
  FileIoTable real;
  std::string watched;
  std::set<int32_t> handles;
  Counts counts;
} counter;

int32_t SUNRAS_CALL CountOpen(const char *path, int32_t flags, int32_t mode, uint32_t) {
  int32_t h = counter.real.openFn(path, flags, mode, counter.real.openUser);
  if (counter.watched == path) {
    counter.counts.opens++;
    if (h != -1) counter.handles.insert(h);
  }
  return h;
}
int32_t SUNRAS_CALL CountRead(int32_t h, void *buffer, int32_t count, uint32_t) {
  if (counter.handles.count(h)) counter.counts.reads++;
  return counter.real.readFn(h, buffer, count, counter.real.readUser);
}
int32_t SUNRAS_CALL PassWrite(int32_t h, const void *buffer, int32_t count, uint32_t) {
  return counter.real.writeFn(h, buffer, count, counter.real.writeUser);
}
int32_t SUNRAS_CALL PassSeek(int32_t h, int32_t offset, int32_t origin, uint32_t) {
  return counter.real.seekFn(h, offset, origin, counter.real.seekUser);
}
int32_t SUNRAS_CALL CountClose(int32_t h, uint32_t) {
  counter.handles.erase(h);
  return counter.real.closeFn(h, counter.real.closeUser);
}

void Save(const char *name, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// An 8-bit standard file 4 x 1 with a map of two entries, and pixels that
// use indices beyond it.
std::vector<uint8_t> ShortMapFile() {
  std::vector<uint8_t> f = {0x59, 0xA6, 0x6A, 0x95, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 8,
                            0,    0,    0,    4,    0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 6};
  const uint8_t map[6] = {255, 0, 0, 255, 0, 255};
  const uint8_t pixels[4] = {0, 1, 5, 255};
  f.insert(f.end(), map, map + 6);
  f.insert(f.end(), pixels, pixels + 4);
  return f;
}

class RasconvCallsTest : public ::testing::Test {
 protected:
  ScratchDir scratch;  // the files of this run alone, whatever else runs beside it
  PluginHost host;

  void SetUp() override {
    Outcome started = PluginHostStart(&host);
    ASSERT_TRUE(OutcomeDone(started)) << started.file;
    counter.real = host.files.table;
    FileIoTable counting = counter.real;
    counting.openFn = CountOpen;
    counting.readFn = CountRead;
    counting.writeFn = PassWrite;
    counting.seekFn = PassSeek;
    counting.closeFn = CountClose;
    host.files.table = host.settings.io = counting;
    Save("calls.ras", ShortMapFile());
    Save("calls.ppm", {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3, 4, 5, 6});
  }

  Counts Run(CommandFn command, const char *in, const char *out, CommandOptions o, Cause cause) {
    counter.watched = in;
    counter.counts = Counts{0, 0};
    Outcome outcome = command(&host, in, out, &o);
    EXPECT_EQ(outcome.cause, cause) << in << " -> " << (out ? out : "") << ": result " << outcome.result
                                    << ", operation " << outcome.op << ", system error " << outcome.systemError
                                    << ", " << outcome.detail;
    return counter.counts;
  }
};

TEST_F(RasconvCallsTest, EachCommandOpensAndReadsItsInputAsFewTimesAsItMust) {
  CommandOptions o;
  memset(&o, 0, sizeof o);
  o.threads = 1;
  struct Case {
    const char *what;
    CommandFn command;
    const char *in, *out;
    Counts expected;
    Cause cause;
  } cases[] = {
      // the probe: one open, the 30 header bytes
      {"info", CommandInfo, "calls.ras", nullptr, {1, 1}, CAUSE_NONE},
      // the whole file for the damage check (as check reads it), the probe,
      // then one load: bytes 22 to 31, the map, the pixels.  The file's
      // indices pass its map: written, and named as damage.
      {"decode to PNG, short map", CommandDecode, "calls.ras", "calls.png", {3, 5}, CAUSE_NONE},
      {"decode to PPM", CommandDecode, "calls.ras", "calls.out.ppm", {3, 5}, CAUSE_NONE},
      // the whole file, once
      {"check", CommandCheck, "calls.ras", nullptr, {1, 1}, CAUSE_DEFECTS_FOUND},
      {"encode", CommandEncode, "calls.ppm", "calls.out.ras", {1, 1}, CAUSE_NONE},
      // the analysis, the probe and the load; the save and its check read
      // the temporary file, not the input
      {"repair", CommandRepair, "calls.ras", "calls.fixed.ras", {3, 5}, CAUSE_NONE},
  };
  for (const Case &c : cases) {
    Counts got = Run(c.command, c.in, c.out, o, c.cause);
    EXPECT_EQ(got.opens, c.expected.opens) << c.what;
    EXPECT_EQ(got.reads, c.expected.reads) << c.what;
  }
}

}  // namespace
