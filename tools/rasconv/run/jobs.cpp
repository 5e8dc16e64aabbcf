#include "tools/rasconv/run/jobs.h"

#include <pthread.h>
#include <string.h>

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

struct Runner {
  const PluginHost *loaded;
  const JobPlan *plan;
  pthread_mutex_t lock;
  pthread_cond_t changed;  // a file was taken, done or printed
  int next;                // the next file to take
  int printed;             // files printed
  bool inputBusy;          // a file that reads standard input runs
  int window;              // slots: files taken and not yet printed, at most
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
  pthread_mutex_lock(&r->lock);
  while (!MayTake(r)) pthread_cond_wait(&r->changed, &r->lock);
  int i = r->next < r->plan->count ? r->next++ : -1;
  *input = i >= 0 && r->plan->readsStandardInput(i, r->plan->context);
  if (*input) r->inputBusy = true;
  pthread_mutex_unlock(&r->lock);
  return i;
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
    pthread_mutex_lock(&r->lock);
    s->status = status;
    s->done = true;
    if (input) r->inputBusy = false;
    pthread_cond_broadcast(&r->changed);
    pthread_mutex_unlock(&r->lock);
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
    pthread_mutex_lock(&r->lock);
    while (!s->done) pthread_cond_wait(&r->changed, &r->lock);
    pthread_mutex_unlock(&r->lock);
    if (s->text.used) ProgressBreakLine();  // the bar stays on its line while files print nothing
    JobTextDrain(&s->text, Put);
    fflush(stdout);
    status = WorseStatus(status, s->status);
    pthread_mutex_lock(&r->lock);
    s->done = false;
    r->printed = i + 1;
    pthread_cond_broadcast(&r->changed);
    pthread_mutex_unlock(&r->lock);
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
  pthread_mutex_init(&r.lock, nullptr);
  pthread_cond_init(&r.changed, nullptr);
  FailableThread threads[MAX_JOBS];
  int started = 0;
  for (int t = 0; t < jobs; t++)  // fewer threads do the same work
    if (FailableThreadStart(&threads[started], Work, &r)) started++;
  int status = started > 0 ? PrintInOrder(&r) : -1;
  for (int t = 0; t < started; t++) FailableThreadJoin(&threads[t]);
  for (Slot &s : r.slots) JobTextFree(&s.text);
  pthread_cond_destroy(&r.changed);
  pthread_mutex_destroy(&r.lock);
  return status;
}
