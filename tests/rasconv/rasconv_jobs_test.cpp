// The job runner with a stand-in command: every file's text comes out in
// input order whatever order the files finish in, failures are or-ed into
// the status without stopping the others, no more files run at once than
// there are jobs, files that read standard input never overlap, and each
// thread works with a host of its own.  And the progress bar stays out of
// a standard error that is a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "support/scratch_dir.h"
#include "tests/rasconv/redirect.h"
#include "tests/support/failable_counting.h"
#include "tools/rasconv/run/job_text.h"
#include "tools/rasconv/run/jobs.h"
#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/run/progress.h"
#include "tools/rasconv/run/text_out.h"

namespace {

// The first files of a run meet before any of them goes on, so that they
// are known to run side by side, and then finish last first, so that the
// text must be put back in order.  The group: the first `size` files (none
// after the second that reads standard input, which waits for the first).
// A run that cannot bring them together fails the count after a long wait
// rather than hanging.
class Rendezvous {
 public:
  void Start(int jobs) {
    size_ = jobs < 7 ? jobs : 7;
    arrived_ = finished_ = 0;
    broken_ = false;
  }
  int Size() const { return size_; }
  void Meet(int index) {
    if (index >= size_) return;
    std::unique_lock<std::mutex> hold(lock_);
    arrived_++;
    Wait(&hold, [&] { return arrived_ == size_; });
  }
  void Leave(int index) {
    if (index >= size_) return;
    std::unique_lock<std::mutex> hold(lock_);
    Wait(&hold, [&] { return finished_ == size_ - 1 - index; });
    finished_++;
    changed_.notify_all();
  }

 private:
  // Once a wait has failed, the others do not wait.
  template <typename Until>
  void Wait(std::unique_lock<std::mutex> *hold, Until until) {
    changed_.notify_all();
    if (!broken_ && !changed_.wait_for(*hold, std::chrono::seconds(10), until)) broken_ = true;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  int size_ = 0, arrived_ = 0, finished_ = 0;
  bool broken_ = false;
};

struct Watch {
  std::atomic<int> running{0}, mostRunning{0}, inputRunning{0}, mostInputRunning{0};
  std::mutex lock;
  std::map<DWORD, const PluginHost *> hostOf;  // each thread's host
  bool hostChanged = false;
  const PluginHost *loaded = nullptr;
  bool sharedFiles = false;  // a thread's host used the loaded host's I/O record
  Rendezvous meeting;
};

bool ReadsInput(int index, void *) { return index % 5 == 2; }

void Peak(std::atomic<int> *now, std::atomic<int> *most) {
  int n = ++*now;
  for (int m = most->load(); n > m && !most->compare_exchange_weak(m, n);) {
  }
}

// Prints a line on standard output, fails every third file with a line on
// standard error, and prints another line on standard output; the first
// files meet and finish out of order (Rendezvous).
int RunFile(PluginHost *host, int index, void *context) {
  Watch *w = static_cast<Watch *>(context);
  Peak(&w->running, &w->mostRunning);
  w->meeting.Meet(index);
  if (ReadsInput(index, nullptr)) Peak(&w->inputRunning, &w->mostInputRunning);
  {
    std::lock_guard<std::mutex> hold(w->lock);
    auto seen = w->hostOf.emplace(GetCurrentThreadId(), host);
    w->hostChanged = w->hostChanged || seen.first->second != host;
    w->sharedFiles = w->sharedFiles || host->settings.io.readUser == w->loaded->settings.io.readUser;
  }
  TextPrint(stdout, "file %d\n", index);
  if (index % 3 == 0) ReportOutcome(Failed(CAUSE_NO_MEMORY, "x"));
  TextPrint(stdout, "file %d again\n", index);
  if (ReadsInput(index, nullptr)) w->inputRunning--;
  w->running--;
  w->meeting.Leave(index);
  return index % 3 == 0 ? 1 : 0;
}

// Both streams seen as one: each file's lines of standard output and error
// come in the order the file wrote them (standard output flushed before a
// line of standard error), the files in input order.
TEST(Jobs, TextInInputOrderWorstStatusAtMostJobsAtOnce) {
  ScratchDir scratch;  // the files of this run alone, whatever else runs beside it
  const int FILES = 60;
  std::string want;
  for (int i = 0; i < FILES; i++) {
    want += "file " + std::to_string(i) + "\n";
    if (i % 3 == 0) want += "rasconv: x: out of memory\n";
    want += "file " + std::to_string(i) + " again\n";
  }
  for (int jobs : {2, 3, 8}) {
    SCOPED_TRACE(jobs);
    PluginHost loaded;
    memset(&loaded, 0, sizeof loaded);
    HostFilesInit(&loaded.files);
    loaded.settings.io = loaded.files.table;
    Watch watch;
    watch.loaded = &loaded;
    watch.meeting.Start(jobs);
    JobPlan plan = {FILES, jobs, RunFile, ReadsInput, &watch, nullptr};
    int status;
    std::string text;
    {
      Redirect both(stdout, "jobs_test.txt", stderr);
      status = RunJobs(&loaded, &plan);
      text = both.Text();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text, want);
    EXPECT_LE(watch.mostRunning.load(), jobs);
    EXPECT_GE(watch.mostRunning.load(), watch.meeting.Size());  // they did meet
    EXPECT_EQ(watch.mostInputRunning.load(), 1);
    EXPECT_FALSE(watch.hostChanged);
    EXPECT_FALSE(watch.sharedFiles);
    std::set<const PluginHost *> hosts;
    for (auto &h : watch.hostOf) hosts.insert(h.second);
    EXPECT_EQ(hosts.size(), watch.hostOf.size());  // one host per thread
  }
}

// A thread that cannot start leaves its files to the others; when none
// starts, nothing runs and the caller is told so.
TEST(Jobs, ThreadsThatCannotStart) {
  ScratchDir scratch;  // the files of this run alone, whatever else runs beside it
  PluginHost loaded;
  memset(&loaded, 0, sizeof loaded);
  HostFilesInit(&loaded.files);
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    Watch watch;
    watch.loaded = &loaded;
    JobPlan plan = {9, jobs, RunFile, ReadsInput, &watch, nullptr};
    std::string out;
    int status;
    {
      Redirect toOut(stdout, "jobs_start.out");
      Redirect toErr(stderr, "jobs_start.err");
      FailableFailRequest(0);  // the first thread start
      status = RunJobs(&loaded, &plan);
      FailableFailRequest(-1);
      out = toOut.Text();
      toErr.Text();
    }
    EXPECT_EQ(status, jobs == 1 ? -1 : 1);
    EXPECT_EQ(out.empty(), jobs == 1);
    EXPECT_EQ(FailableThreadsHeld(), 0);
  }
}

std::string drained;

TEST(Jobs, TextKeptOnlyOnABoundThread) {
  JobText text;
  memset(&text, 0, sizeof text);
  EXPECT_FALSE(JobTextTake(stdout, "a", 1));
  JobTextBind(&text);
  EXPECT_TRUE(JobTextTake(stdout, "out ", 4));
  EXPECT_TRUE(JobTextTake(stderr, "err ", 4));
  EXPECT_TRUE(JobTextTake(stdout, "out2 ", 5));
  EXPECT_TRUE(JobTextTake(stdout, "out3", 4));  // joins the piece before
  JobTextBind(nullptr);
  JobTextDrain(&text, [](FILE *stream, const char *bytes, size_t size) {
    drained += (stream == stderr ? "2:" : "1:") + std::string(bytes, size) + "|";
  });
  EXPECT_EQ(drained, "1:out |2:err |1:out2 out3|");
  EXPECT_EQ(text.used, 0u);
  JobTextFree(&text);
}

// A bar that is due (the work began seconds ago) is still not drawn into a
// file; nor is the bar of the files done.
TEST(Progress, NoneIntoAFile) {
  ScratchDir scratch;  // the files of this run alone, whatever else runs beside it
  std::string err;
  {
    Redirect toErr(stderr, "progress_test.err");
    ProgressSetUp(false, true);
    ProgressBatch(1, 3);
    Progress p;
    ProgressStart(&p, "decoding", "a.ras");
    p.start -= 5000;
    ProgressUpdate(&p, 1, 2);
    ProgressEnd(&p);
    Progress files;
    ProgressStart(&files, "decoding", "");
    files.start -= 5000;
    ProgressFiles(&files, 1, 3);
    ProgressFiles(&files, 3, 3);
    ProgressBreakLine();
    err = toErr.Text();
  }
  EXPECT_EQ(err, "");
}

}  // namespace
