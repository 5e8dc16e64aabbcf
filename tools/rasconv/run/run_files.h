// The folder run/: one run of rasconv, its command line, its files and
// jobs, what it prints (messages, text, progress, JSON) and its outcome.
// Uses host/, files/ and base/.
//
// The files of one run.  The names of the command line, their wildcards
// expanded (wildcard.h); and for a command that converts, the output of
// each input, checked before anything is written: --out-dir must be a
// directory (made when missing), no two inputs may write the same output,
// and no output may be an input of the run, except a file repaired in place
// (repair IN IN, or repair with --out-dir naming the inputs' directory).
// Every refusal is reported here (messages.h).
#ifndef RASCONV_RUN_FILES_H
#define RASCONV_RUN_FILES_H

#include "tools/rasconv/files/name_list.h"
#include "tools/rasconv/base/output.h"

// Appends the names, each pattern replaced by its matches, to `files`; a
// pattern that matches nothing is reported and left out.  False when
// anything was reported.
bool ExpandNames(const char *const *names, int count, NameList *files);

struct OutputPlan {
  const char *outDir;  // outputs named DIR/NAME.EXT after their inputs
  const char *single;  // else the one output
  OutputKind kind;     // the format of named outputs
  bool inPlace;        // an output may be its own input
};

// The output of each of the inputs onto `outputs`; false (reported) when
// the run must not start.  *outputsNew: the outputs' folder (--out-dir) was
// missing or held nothing, so that no output was there when the run began.
bool PlanOutputs(const NameList *inputs, const OutputPlan *plan, NameList *outputs, bool *outputsNew);

#endif
