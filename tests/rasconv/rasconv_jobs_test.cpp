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

struct Watch {
  std::atomic<int> running{0}, mostRunning{0}, inputRunning{0}, mostInputRunning{0};
  std::mutex lock;
  std::map<DWORD, const PluginHost *> hostOf;  // each thread's host
  bool hostChanged = false;
  const PluginHost *loaded = nullptr;
  bool sharedFiles = false;  // a thread's host used the loaded host's I/O record
};

bool ReadsInput(int index, void *) { return index % 5 == 2; }

void Peak(std::atomic<int> *now, std::atomic<int> *most) {
  int n = ++*now;
  for (int m = most->load(); n > m && !most->compare_exchange_weak(m, n);) {
  }
}

// Prints a line on each stream and fails every third file; files finish
// out of order (the later ones of each group sooner).
int RunFile(PluginHost *host, int index, void *context) {
  Watch *w = static_cast<Watch *>(context);
  Peak(&w->running, &w->mostRunning);
  if (ReadsInput(index, nullptr)) Peak(&w->inputRunning, &w->mostInputRunning);
  {
    std::lock_guard<std::mutex> hold(w->lock);
    auto seen = w->hostOf.emplace(GetCurrentThreadId(), host);
    w->hostChanged = w->hostChanged || seen.first->second != host;
    w->sharedFiles = w->sharedFiles || host->settings.io.readUser == w->loaded->settings.io.readUser;
  }
  TextPrint(stdout, "file %d\n", index);
  Sleep(static_cast<DWORD>(7 - index % 7));
  if (index % 3 == 0) ReportOutcome(Failed(CAUSE_NO_MEMORY, "x"));
  TextPrint(stdout, "file %d again\n", index);
  if (ReadsInput(index, nullptr)) w->inputRunning--;
  w->running--;
  return index % 3 == 0 ? 1 : 0;
}

TEST(Jobs, TextInInputOrderWorstStatusAtMostJobsAtOnce) {
  ScratchDir scratch;  // the files of this run alone, whatever else runs beside it
  const int FILES = 60;
  std::string wantOut, wantErr;
  for (int i = 0; i < FILES; i++) {
    wantOut += "file " + std::to_string(i) + "\nfile " + std::to_string(i) + " again\n";
    if (i % 3 == 0) wantErr += "rasconv: x: out of memory\n";
  }
  for (int jobs : {2, 3, 8}) {
    SCOPED_TRACE(jobs);
    PluginHost loaded;
    memset(&loaded, 0, sizeof loaded);
    HostFilesInit(&loaded.files);
    loaded.settings.io = loaded.files.table;
    Watch watch;
    watch.loaded = &loaded;
    JobPlan plan = {FILES, jobs, RunFile, ReadsInput, &watch, nullptr};
    int status;
    std::string out, err;
    {
      Redirect toOut(stdout, "jobs_test.out");
      Redirect toErr(stderr, "jobs_test.err");
      status = RunJobs(&loaded, &plan);
      out = toOut.Text();
      err = toErr.Text();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, wantOut);
    EXPECT_EQ(err, wantErr);
    EXPECT_LE(watch.mostRunning.load(), jobs);
    EXPECT_GE(watch.mostRunning.load(), 2);  // they did run side by side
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
