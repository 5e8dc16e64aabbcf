#include "tools/rasconv/run/jobs.h"

#include <string.h>
#include <windows.h>

#include "tools/rasconv/base/failable.h"
#include "tools/rasconv/run/job_text.h"
#include "tools/rasconv/base/outcome.h"
#include "tools/rasconv/run/progress.h"
#include "tools/rasconv/run/text_out.h"

namespace {

const int MAX_JOBS = 64;
// Files done ahead of the one to print next, per thread: enough that a slow
// file does not idle the others at once, few enough to keep the text small.
const int AHEAD = 2;

struct Slot {
  JobText text;
  int status;
  bool done;
};

// One slim lock and two condition variables, each waited on by its own
// side: a hand-off asks the system for nothing unless a side is asleep, and
// then wakes only that side.
struct Runner {
  const PluginHost *loaded;
  const JobPlan *plan;
  SRWLOCK lock;
  CONDITION_VARIABLE mayTake;   // threads wait here for a free slot or input
  CONDITION_VARIABLE slotDone;  // the printer waits here for its file
  int takersAsleep;             // threads waiting on mayTake
  bool printerAsleep;           // the printer waiting on slotDone
  int next;                     // the next file to take
  int printed;                  // files printed
  bool inputBusy;               // a file that reads standard input runs
  int window;                   // slots: files taken and not yet printed, at most
  Slot slots[AHEAD * MAX_JOBS];
};

// Whether a thread may take the next file (or learn that none is left);
// the caller holds the lock.
bool MayTake(const Runner *r) {
  const JobPlan *p = r->plan;
  if (r->next >= p->count) return true;
  if (r->next >= r->printed + r->window) return false;
  return !(r->inputBusy && p->readsStandardInput(r->next, p->context));
}

// The next file for a thread, or -1 when none is left.
int Take(Runner *r, bool *input) {
  AcquireSRWLockExclusive(&r->lock);
  while (!MayTake(r)) {
    r->takersAsleep++;
    SleepConditionVariableSRW(&r->mayTake, &r->lock, INFINITE, 0);
    r->takersAsleep--;
  }
  int i = r->next < r->plan->count ? r->next++ : -1;
  *input = i >= 0 && r->plan->readsStandardInput(i, r->plan->context);
  if (*input) r->inputBusy = true;
  // Another thread may take the file after this one (a sleeper woken for
  // the slot this one filled is not the only one that may go on).
  bool more = r->takersAsleep > 0 && MayTake(r);
  ReleaseSRWLockExclusive(&r->lock);
  if (more) WakeConditionVariable(&r->mayTake);
  return i;
}

// File `i` done with `status`.
void Finish(Runner *r, Slot *s, int status, bool input) {
  AcquireSRWLockExclusive(&r->lock);
  s->status = status;
  s->done = true;
  if (input) r->inputBusy = false;
  bool printer = r->printerAsleep;
  bool takers = input && r->takersAsleep > 0;
  ReleaseSRWLockExclusive(&r->lock);
  if (printer) WakeConditionVariable(&r->slotDone);
  if (takers) WakeConditionVariable(&r->mayTake);
}

void *Work(void *argument) {
  Runner *r = static_cast<Runner *>(argument);
  PluginHost host;
  PluginHostForThread(r->loaded, &host);
  bool input = false;
  for (int i; (i = Take(r, &input)) >= 0;) {
    Slot *s = &r->slots[i % r->window];
    JobTextBind(&s->text);
    int status = r->plan->run(&host, i, r->plan->context);
    JobTextBind(nullptr);
    Finish(r, s, status, input);
  }
  HostFilesEnd(&host.files);
  return nullptr;
}

// A piece of a file's text, written as the file's own run writes it:
// standard output is flushed before each line of standard error.
void Put(FILE *stream, const char *bytes, size_t size) {
  if (stream == stderr) fflush(stdout);
  TextWrite(stream, bytes, size);
}

// Prints each file's text in input order as it is done; the exit status.
int PrintInOrder(Runner *r) {
  Progress bar;
  ProgressStart(&bar, r->plan->verb, "");
  int status = 0;
  for (int i = 0; i < r->plan->count; i++) {
    Slot *s = &r->slots[i % r->window];
    AcquireSRWLockExclusive(&r->lock);
    while (!s->done) {
      r->printerAsleep = true;
      SleepConditionVariableSRW(&r->slotDone, &r->lock, INFINITE, 0);
      r->printerAsleep = false;
    }
    ReleaseSRWLockExclusive(&r->lock);
    if (s->text.used) ProgressBreakLine();  // the bar stays on its line while files print nothing
    JobTextDrain(&s->text, Put);
    fflush(stdout);
    status = WorseStatus(status, s->status);
    AcquireSRWLockExclusive(&r->lock);
    s->done = false;
    r->printed = i + 1;
    bool takers = r->takersAsleep > 0;
    ReleaseSRWLockExclusive(&r->lock);
    if (takers) WakeConditionVariable(&r->mayTake);
    if (r->plan->verb) ProgressFiles(&bar, i + 1, r->plan->count);
  }
  return status;
}

}  // namespace

int RunJobs(const PluginHost *loaded, const JobPlan *plan) {
  Runner r;
  memset(&r, 0, sizeof r);
  r.loaded = loaded;
  r.plan = plan;
  int jobs = plan->jobs < MAX_JOBS ? plan->jobs : MAX_JOBS;
  r.window = AHEAD * jobs;
  InitializeSRWLock(&r.lock);
  InitializeConditionVariable(&r.mayTake);
  InitializeConditionVariable(&r.slotDone);
  FailableThread threads[MAX_JOBS];
  int started = 0;
  for (int t = 0; t < jobs; t++)  // fewer threads do the same work
    if (FailableThreadStart(&threads[started], Work, &r)) started++;
  int status = started > 0 ? PrintInOrder(&r) : -1;
  for (int t = 0; t < started; t++) FailableThreadJoin(&threads[t]);
  for (Slot &s : r.slots) JobTextFree(&s.text);
  return status;
}
