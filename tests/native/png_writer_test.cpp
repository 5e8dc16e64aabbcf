// The PNG writer read back through zlib: every thread count, widths from 1
// to thousands, one row and odd heights, each depth and colour type, blocks
// made small so that the ring wraps many times; the filter choice, across
// block boundaries too, and the run-length retry on their own; no lock
// where no worker runs; a sink that fails at byte k, and every allocation
// and thread start failing in turn, each reported with nothing left held and
// no thread left running.
#include <dirent.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "tests/native/png_reference.h"
#include "gtest/gtest.h"
#include "tests/support/failable_counting.h"
#include "tools/rasconv/writers/png_writer.h"

// The program is linked with the writer's pthread_mutex_init and
// pthread_cond_init wrapped (tests/native/CMakeLists.txt): they are counted.
std::atomic<int> locksMade{0};
extern "C" int __real_pthread_mutex_init(pthread_mutex_t *m, const pthread_mutexattr_t *a);
extern "C" int __real_pthread_cond_init(pthread_cond_t *c, const pthread_condattr_t *a);
extern "C" int __wrap_pthread_mutex_init(pthread_mutex_t *m, const pthread_mutexattr_t *a) {
  locksMade++;
  return __real_pthread_mutex_init(m, a);
}
extern "C" int __wrap_pthread_cond_init(pthread_cond_t *c, const pthread_condattr_t *a) {
  locksMade++;
  return __real_pthread_cond_init(c, a);
}

namespace {

using Rows = std::vector<std::vector<uint8_t>>;
const size_t NEVER = SIZE_MAX;
const uint32_t WINDOW_BLOCKS = 1;  // the smallest blocks a writer makes: a window's worth of rows

struct Sink {
  std::vector<uint8_t> bytes;
  size_t failAt = NEVER;  // the byte whose write fails
  int callsAfterFailure = 0;
  bool failed = false;
};

bool Take(void *context, const void *bytes, uint32_t count) {
  Sink *s = static_cast<Sink *>(context);
  if (s->failed) s->callsAfterFailure++;
  if (s->failed || s->bytes.size() + count > s->failAt) return !(s->failed = true);
  const uint8_t *b = static_cast<const uint8_t *>(bytes);
  s->bytes.insert(s->bytes.end(), b, b + count);
  return true;
}

int TaskCount() {
  DIR *d = opendir("/proc/self/task");
  int n = 0;
  while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

struct Shape {
  uint32_t width, height;
  int depth;
  PngColour colour;
};

size_t RowBytes(const Shape &s) { return (static_cast<size_t>(s.width) * (s.colour == PNG_RGB ? 3u : 1u) * static_cast<size_t>(s.depth) + 7) / 8; }

PngFormat Format(const Shape &s) {
  PngFormat f = {s.width, s.height, s.depth, s.colour, 1 << s.depth, {}};
  for (int i = 0; i < f.paletteCount; i++) f.palette[i][0] = f.palette[i][1] = f.palette[i][2] = static_cast<uint8_t>(i * 7);
  return f;
}

// Photo-like rows (a gradient with grain) or flat ones (runs of random
// lengths up to 200 and random values, no two rows alike: run-length
// matching beats the usual search on these).
Rows MakeRows(const Shape &s, bool flat) {
  Rows rows(s.height, std::vector<uint8_t>(RowBytes(s)));
  uint32_t seed = s.width * 31 + s.height;
  for (uint32_t y = 0; y < s.height; y++) {
    uint32_t run = 0;
    uint8_t value = 0;
    for (size_t x = 0; x < rows[y].size(); x++) {
      seed = seed * 1103515245u + 12345u;
      if (flat && run == 0) run = 1 + (seed >> 16) % 200, value = static_cast<uint8_t>(seed >> 8);
      rows[y][x] = flat ? value : static_cast<uint8_t>((x + 2 * y) / 3 + (seed >> 28));
      run -= flat;
    }
  }
  return rows;
}

// Writes the rows (the first `deliver` of them, the rest left to Finish)
// and says whether the writer reported success.
bool Write(const Shape &s, const Rows &rows, PngCompression how, Sink *sink, size_t deliver = NEVER) {
  PngFormat f = Format(s);
  PngWriter *w = PngWriterBegin(&f, &how, Take, sink);
  if (!w) return false;
  for (size_t y = 0; y < rows.size() && y < deliver; y++)
    if (!PngWriterRow(w, rows[y].data())) {
      PngWriterAbandon(w);
      return false;
    }
  return PngWriterFinish(w);
}

// The file holds the shape and the rows, unfiltered rows with filter 0.
void ExpectImage(const Sink &sink, const Shape &s, const Rows &rows) {
  PngImage image;
  ASSERT_EQ(PngRead(sink.bytes, &image), "");
  EXPECT_EQ(image.width, s.width);
  EXPECT_EQ(image.height, s.height);
  EXPECT_EQ(image.depth, s.depth);
  EXPECT_EQ(image.colour, s.colour);
  EXPECT_EQ(image.palette.size(), s.colour == PNG_INDEXED ? 3u << s.depth : 0u);
  ASSERT_EQ(image.rows.size(), rows.size());
  for (size_t y = 0; y < rows.size(); y++) ASSERT_EQ(image.rows[y], rows[y]) << "row " << y;
  if (s.colour == PNG_INDEXED || s.depth < 8)
    EXPECT_EQ(std::count(image.filters.begin(), image.filters.end(), 0), static_cast<long>(rows.size()));
}

class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A thread started and joined first: a sanitizer's helper thread, which
    // starts with the first thread of the process, is then in the baseline.
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, [](void *) -> void * { return nullptr; }, nullptr), 0);
    pthread_join(t, nullptr);
    tasks = TaskCount();
    FailableFailRequest(-1);
    blocks = FailableBlocksHeld();
  }
  void TearDown() override { FailableFailRequest(-1); }
  // Nothing of the writer held, and no thread of its own left.
  void ExpectReleased(const char *what) {
    EXPECT_EQ(FailableBlocksHeld(), blocks) << what;
    EXPECT_EQ(FailableThreadsHeld(), 0) << what;
    // A joined thread may linger in the task list for a moment, and so may
    // the one SetUp joined when the baseline was taken: no more threads than
    // then is what "none left running" can mean here.
    for (int i = 0; i < 200 && TaskCount() > tasks; i++) usleep(5000);
    EXPECT_LE(TaskCount(), tasks) << what;
  }
  int tasks = 0;
  long blocks = 0;
};

const Shape FORMATS[] = {{0, 0, 1, PNG_GREY},    {0, 0, 4, PNG_GREY},    {0, 0, 8, PNG_GREY}, {0, 0, 1, PNG_INDEXED},
                         {0, 0, 4, PNG_INDEXED}, {0, 0, 8, PNG_INDEXED}, {0, 0, 8, PNG_RGB}};
// Sizes: one pixel, one row, odd heights, widths to a few thousand; with
// blocks of a window's worth, the taller ones fill up to about forty.
const uint32_t SIZES[][2] = {{1, 1}, {1, 3}, {2, 1}, {5, 37}, {64, 1}, {64, 1001}, {333, 301}, {3001, 37}, {3001, 1}};

TEST_F(PngWriterTest, RowsReadBackForEveryThreadCountSizeAndFormat) {
  for (int threads = 1; threads <= 8; threads++)
    for (const Shape &format : FORMATS)
      for (const auto &size : SIZES) {
        Shape s = format;
        s.width = size[0], s.height = size[1];
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << ", depth " << s.depth << ", colour "
                                        << s.colour << ", " << threads << " threads");
        Rows rows = MakeRows(s, threads % 2 == 0);
        Sink sink;
        ASSERT_TRUE(Write(s, rows, {1, threads, WINDOW_BLOCKS}, &sink));
        ExpectImage(sink, s, rows);
        ExpectReleased("after the image");
      }
}

// The writer's own block sizes: 2000 x 1500 colour is eighteen blocks, which
// wrap a ring of four for two threads; small images are one stream.  Every
// level; rows a load never delivered come out as zeros.
TEST_F(PngWriterTest, RealBlockSizesLevelsAndMissingRows) {
  struct Case {
    Shape shape;
    int threads, level;
    size_t deliver;
  } cases[] = {
      {{2000, 1500, 8, PNG_RGB}, 2, 1, NEVER}, {{2000, 1500, 8, PNG_INDEXED}, 3, 1, NEVER},
      {{64, 65535, 8, PNG_RGB}, 4, 1, NEVER},  {{600, 400, 8, PNG_GREY}, 4, 2, NEVER},
      {{600, 400, 8, PNG_RGB}, 2, 5, NEVER},   {{600, 400, 4, PNG_GREY}, 2, 6, NEVER},
      {{600, 400, 8, PNG_RGB}, 8, 9, NEVER},   {{600, 400, 8, PNG_RGB}, 1, 9, NEVER},
      {{2000, 300, 8, PNG_RGB}, 4, 1, 77},     {{2000, 300, 8, PNG_RGB}, 1, 1, 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape.width << " x " << c.shape.height << ", " << c.threads
                                    << " threads, level " << c.level);
    Rows rows = MakeRows(c.shape, false);
    Sink sink;
    ASSERT_TRUE(Write(c.shape, rows, {c.level, c.threads, PNG_BLOCK_BYTES}, &sink, c.deliver));
    if (c.deliver != NEVER)
      for (size_t y = c.deliver; y < rows.size(); y++) std::fill(rows[y].begin(), rows[y].end(), 0);
    ExpectImage(sink, c.shape, rows);
    ExpectReleased("after the image");
  }
}

// Rows of 8 grey levels under a row of 8 whose best filter is known: each
// filter wins once, and equal sums go to the first filter.
TEST_F(PngWriterTest, FilterWithTheSmallestSumIsChosen) {
  struct Case {
    const char *what;
    uint8_t up[8], row[8];
    uint8_t filter;
  } cases[] = {
      {"none", {90, 10, 200, 40, 130, 250, 5, 77}, {0, 1, 0, 2, 1, 0, 1, 0}, 0},
      {"sub", {200, 0, 200, 0, 200, 0, 200, 0}, {10, 10, 10, 10, 10, 10, 10, 10}, 1},
      {"up (Paeth equal, later)", {0, 100, 30, 220, 7, 180, 90, 45}, {1, 101, 31, 221, 8, 181, 91, 46}, 2},
      {"average", {0, 200, 0, 200, 0, 200, 0, 200}, {0, 100, 50, 125, 62, 131, 65, 132}, 3},
      {"Paeth", {174, 156, 25, 58, 22, 254, 118, 15}, {227, 227, 156, 156, 156, 254, 118, 15}, 4},
      {"all equal", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  Shape s = {8, 2, 8, PNG_GREY};
  for (const Case &c : cases)
    for (int threads : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
      Rows rows = {std::vector<uint8_t>(c.up, c.up + 8), std::vector<uint8_t>(c.row, c.row + 8)};
      Sink sink;
      ASSERT_TRUE(Write(s, rows, {6, threads, PNG_BLOCK_BYTES}, &sink));
      PngImage image;
      ASSERT_EQ(PngRead(sink.bytes, &image), "");
      EXPECT_EQ(image.rows, rows);
      EXPECT_EQ(image.filters[1], c.filter);
    }
}

// A block's first row is filtered against the last row of the block before
// it, as on one stream: every row's filter is the one the single-stream
// writer picks, whatever the threads and the blocks.  Rows that repeat
// (with grain) make Up the one filter of cost zero at every boundary.
TEST_F(PngWriterTest, BlocksFilterTheirFirstRowAgainstTheRowAbove) {
  const uint8_t UP = 2;
  for (PngColour colour : {PNG_GREY, PNG_RGB})
    for (bool repeated : {false, true}) {
      Shape s = {301, 700, 8, colour};
      Rows rows = MakeRows(s, false);
      if (repeated) std::fill(rows.begin() + 1, rows.end(), rows[0]);
      Sink serial;
      ASSERT_TRUE(Write(s, rows, {6, 1, PNG_BLOCK_BYTES}, &serial));
      PngImage one;
      ASSERT_EQ(PngRead(serial.bytes, &one), "");
      if (repeated) EXPECT_EQ(std::count(one.filters.begin(), one.filters.end(), UP), 699);
      for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "colour " << colour << (repeated ? ", rows repeated, " : ", ") << threads
                                        << " threads");
        Sink sink;
        ASSERT_TRUE(Write(s, rows, {6, threads, WINDOW_BLOCKS}, &sink));
        PngImage image;
        ASSERT_EQ(PngRead(sink.bytes, &image), "");
        EXPECT_EQ(image.rows, rows);
        ASSERT_EQ(image.filters.size(), one.filters.size());
        size_t y = static_cast<size_t>(std::mismatch(image.filters.begin(), image.filters.end(), one.filters.begin()).first -
                                       image.filters.begin());
        EXPECT_EQ(y, image.filters.size()) << "row " << y << " has filter " << int{image.filters[y]} << ", one stream's "
                                           << int{one.filters[y]};
      }
    }
}

// Unfiltered rows in blocks are deflated with the usual search and with
// run-length matching; the smaller piece is kept.  One block here, so the
// stream is exactly zlib's own of the smaller kind.
TEST_F(PngWriterTest, RunLengthRetryKeepsTheSmallerPiece) {
  for (bool flat : {true, false}) {
    Shape s = {600, 400, 8, PNG_INDEXED};
    Rows rows = MakeRows(s, flat);
    std::vector<uint8_t> filtered;
    for (const auto &r : rows) filtered.push_back(0), filtered.insert(filtered.end(), r.begin(), r.end());
    size_t sizes[2];
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_RLE}) {
      z_stream z;
      memset(&z, 0, sizeof z);
      ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15, 8, strategy), Z_OK);
      std::vector<uint8_t> out(deflateBound(&z, filtered.size()));
      z.next_in = filtered.data();
      z.avail_in = static_cast<uInt>(filtered.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
      sizes[strategy == Z_RLE] = out.size() - z.avail_out;
      deflateEnd(&z);
    }
    EXPECT_NE(sizes[0] < sizes[1], flat) << "run-length matching wins on the flat image only";
    Sink sink;
    ASSERT_TRUE(Write(s, rows, {6, 2, PNG_BLOCK_BYTES}, &sink));
    PngImage image;
    ASSERT_EQ(PngRead(sink.bytes, &image), "");
    EXPECT_EQ(image.idat.size(), std::min(sizes[0], sizes[1])) << (flat ? "flat" : "photo-like");
  }
}

// A lock and its two conditions only where workers run: none on one thread,
// none for an image of one block (600 x 200 colour) whatever the threads
// asked, all three once a second block starts the workers.
TEST_F(PngWriterTest, NoLockWhereNoWorkerRuns) {
  struct Case {
    Shape shape;
    int threads, made;
  } cases[] = {{{600, 200, 8, PNG_RGB}, 1, 0}, {{600, 200, 8, PNG_RGB}, 8, 0}, {{600, 400, 8, PNG_RGB}, 1, 0},
               {{600, 400, 8, PNG_RGB}, 8, 3}, {{1, 1, 1, PNG_GREY}, 64, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape.width << " x " << c.shape.height << ", " << c.threads << " threads");
    Rows rows = MakeRows(c.shape, false);
    Sink sink;
    int before = locksMade;
    ASSERT_TRUE(Write(c.shape, rows, {6, c.threads, PNG_BLOCK_BYTES}, &sink));
    EXPECT_EQ(locksMade - before, c.made);
    ExpectImage(sink, c.shape, rows);
  }
}

TEST_F(PngWriterTest, ShapesWithoutRowsOrTooWideAreRefused) {
  const Shape shapes[] = {{0, 5, 8, PNG_GREY}, {5, 0, 8, PNG_RGB}, {0x100000 / 3 + 1, 1, 8, PNG_RGB}};
  for (const Shape &s : shapes) {
    PngFormat f = Format(s);
    Sink sink;
    PngCompression how = {6, 4, PNG_BLOCK_BYTES};
    EXPECT_EQ(PngWriterBegin(&f, &how, Take, &sink), nullptr) << s.width << " x " << s.height;
    EXPECT_TRUE(sink.bytes.empty());
    ExpectReleased("refused");
  }
}

// Cases of several blocks (one stream for one thread) for the failure sweeps.
struct SweepRun {
  Shape shape;
  int threads;
};
const SweepRun SWEEP_RUNS[] = {{{64, 701, 8, PNG_RGB}, 1}, {{64, 701, 8, PNG_RGB}, 2}, {{300, 500, 4, PNG_INDEXED}, 3},
                          {{64, 701, 8, PNG_RGB}, 8}};

TEST_F(PngWriterTest, SinkFailingAtAnyByteIsReported) {
  for (const SweepRun &r : SWEEP_RUNS) {
    Rows rows = MakeRows(r.shape, false);
    PngCompression how = {1, r.threads, WINDOW_BLOCKS};
    Sink whole;
    ASSERT_TRUE(Write(r.shape, rows, how, &whole));
    size_t size = whole.bytes.size();
    for (size_t k = 0; k < size; k += k < 64 ? 1 : size / 61) {
      SCOPED_TRACE(testing::Message() << r.threads << " threads, sink fails at byte " << k << " of " << size);
      Sink sink;
      sink.failAt = k;
      EXPECT_FALSE(Write(r.shape, rows, how, &sink));
      EXPECT_EQ(sink.callsAfterFailure, 0);
      EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(), whole.bytes.begin()));
      ExpectReleased("after the failed sink");
    }
  }
}

// Every allocation (zlib's included) and every thread start fails in turn.
TEST_F(PngWriterTest, EachAllocationOrThreadStartFailingIsReported) {
  for (const SweepRun &r : SWEEP_RUNS) {
    Rows rows = MakeRows(r.shape, true);
    PngCompression how = {1, r.threads, WINDOW_BLOCKS};
    Sink whole;
    FailableFailRequest(-1);
    ASSERT_TRUE(Write(r.shape, rows, how, &whole));
    long requests = FailableRequests();
    for (long n = 0; n < requests; n++) {
      SCOPED_TRACE(testing::Message() << r.threads << " threads, request " << n << " of " << requests << " fails");
      FailableFailRequest(n);
      Sink sink;
      EXPECT_FALSE(Write(r.shape, rows, how, &sink));
      FailableFailRequest(-1);
      ExpectReleased("after the failed request");
    }
  }
}

}  // namespace
