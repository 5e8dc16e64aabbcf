// The files of a run on several threads, all calling the one loaded
// sunras.dll, each thread with its own settings record and I/O table
// (PluginHostForThread).  A thread takes the next file only when it is
// free, so at most one image per thread is in flight; the text each file
// prints is kept (job_text.h) and printed by the calling thread in input
// order, as soon as a file and all before it are done.
#ifndef RASCONV_JOBS_H
#define RASCONV_JOBS_H

#include "tools/rasconv/host/plugin_host.h"

struct JobPlan {
  int count;  // files
  int jobs;   // threads, 2 to 64
  // Runs file `index` with the thread's host; its exit status.
  int (*run)(PluginHost *host, int index, void *context);
  // Whether file `index` reads standard input, which is one stream: no two
  // such files run at once.
  bool (*readsStandardInput)(int index, void *context);
  void *context;
  const char *verb;  // for the bar of the files done ("decoding")
};

// Runs every file; the worst of the files' exit statuses (WorseStatus).
// -1 when no thread could start: then nothing has run.
int RunJobs(const PluginHost *loaded, const JobPlan *plan);

#endif
