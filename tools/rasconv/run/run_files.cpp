/*
 * The names of a run are settled here before a file is converted. ExpandNames makes the list of
 * inputs from the command line; PlanOutputs then names an output for each input, looks for
 * collisions between the two lists, and makes the output directory last, so that a run refused for
 * a collision creates none. Failures are reported where they are found, and callers get only a
 * bool.
 */
#include "tools/rasconv/run/run_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/files/collisions.h"
#include "tools/rasconv/files/directory.h"
#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/files/path_facts.h"
#include "tools/rasconv/files/wide_path.h"
#include "tools/rasconv/files/wildcard.h"

namespace {

// A pattern's matches onto `files`; false when reported.
bool Expand(const char *pattern, NameList *files) {
  uint32_t error = 0;
  switch (ExpandWildcard(pattern, files, &error)) {
    case EXPANDED: return true;
    case EXPAND_NO_MATCH: ReportOutcome(Failed(CAUSE_NO_MATCH, pattern)); return false;
    case EXPAND_DIRECTORY_WILDCARD: ReportOutcome(Failed(CAUSE_WILDCARD_IN_DIRECTORY, pattern)); return false;
    case EXPAND_FAILED: break;
  }
  // Reached for EXPAND_FAILED alone, the one result reported with a system error.
  ReportOutcome(Failed(CAUSE_CANNOT_LIST, pattern, error));
  return false;
}

// DIR/BASE.EXT for an input named BASE.ANY (in any directory).
char *OutputName(const char *dir, const char *in, OutputKind kind) {
  const char *base = in;
  for (const char *p = in; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  if (!strcmp(in, "-")) base = "stdin";
  const char *dot = strrchr(base, '.');
  // Only the last dot ends the stem, and a leading dot does not count: a/b.tar.ras gives the stem
  // b.tar, while .ras is kept whole.
  size_t stem = dot && dot != base ? static_cast<size_t>(dot - base) : strlen(base);
  const char *ext = OutputExtension(kind);
  size_t n = strlen(dir) + 1 + stem + 1 + strlen(ext) + 1;
  char *name = static_cast<char *>(malloc(n));
  if (name) snprintf(name, n, "%s/%.*s.%s", dir, static_cast<int>(stem), base, ext);
  return name;
}

bool NameOutputs(const NameList *inputs, const OutputPlan *plan, NameList *outputs) {
  for (int i = 0; i < inputs->count; i++) {
    // strdup makes the single name a heap string like the one from OutputName, so one free serves
    // both. A null from either is reported as lack of memory.
    char *name = plan->single ? strdup(plan->single) : OutputName(plan->outDir, inputs->names[i], plan->kind);
    bool added = name && NameListAdd(outputs, name);
    free(name);
    if (!added) {
      ReportOutcome(Failed(CAUSE_NO_MEMORY, inputs->names[i]));
      return false;
    }
  }
  return true;
}

// `outputs` must run in step with `inputs`, as NameOutputs fills it from an empty list:
// FindCollision gets one count for both, and c.second picks a name from each.
bool NoCollision(const NameList *inputs, const OutputPlan *plan, const NameList *outputs, bool outputsMayExist) {
  Collision c;
  uint32_t error = 0;
  if (!FindCollision(inputs->names, outputs->names, inputs->count, plan->inPlace, outputsMayExist, &c, &error)) {
    ReportOutcome(Failed(error == ERROR_NOT_ENOUGH_MEMORY ? CAUSE_NO_MEMORY : CAUSE_CANNOT_OPEN, outputs->names[0], error));
    return false;
  }
  if (c.kind == COLLISION_SAME_OUTPUT)
    ReportOutcome(FailedWith(CAUSE_SAME_OUTPUT, outputs->names[c.second], "%s and %s", inputs->names[c.first],
                             inputs->names[c.second]));
  else if (c.kind == COLLISION_OUTPUT_IS_INPUT)
    ReportOutcome(Failed(CAUSE_OUTPUT_IS_INPUT, outputs->names[c.first]));
  return c.kind == COLLISION_NONE;
}

// --out-dir: a directory, made when missing.
bool OutputDirectory(const char *dir) {
  uint32_t error = 0;
  wchar_t *wide = WidePath(dir, &error);
  if (!wide) {
    ReportOutcome(Failed(CAUSE_CANNOT_MAKE_DIRECTORY, dir, error));
    return false;
  }
  PathFacts f = PathFactsOf(wide);
  bool ok = f.kind == PATH_DIRECTORY;
  // A file or device of that name is refused without trying to make the directory. Otherwise the
  // inner assignment turns `ok` true when DirectoryMake succeeds.
  if (f.kind == PATH_FILE || f.kind == PATH_DEVICE) ReportOutcome(Failed(CAUSE_NOT_A_DIRECTORY, dir));
  else if (!ok && !(ok = DirectoryMake(wide, &error)))
    ReportOutcome(Failed(CAUSE_CANNOT_MAKE_DIRECTORY, dir, error));
  PathFactsFree(&f);
  free(wide);
  return ok;
}

// Whether --out-dir is missing or holds nothing: then no output is there
// yet, and none need be asked for.
bool OutputDirectoryEmpty(const char *dir) {
  uint32_t error = 0;
  wchar_t *wide = WidePath(dir, &error);
  // A path that cannot be converted counts as not empty, so outputs are taken as possibly there;
  // OutputDirectory reports the error later.
  bool empty = wide && DirectoryHoldsNothing(wide);
  free(wide);
  return empty;
}

}  // namespace

bool ExpandNames(const char *const *names, int count, NameList *files) {
  bool all = true;
  for (int i = 0; i < count; i++) {
    bool added = HasWildcard(names[i]) ? Expand(names[i], files) : NameListAdd(files, names[i]);
    // Expand has already reported its own failures, so only a plain name is reported here. The
    // loop goes on after a failure, so one run shows every bad name.
    if (!added && !HasWildcard(names[i])) ReportOutcome(Failed(CAUSE_NO_MEMORY, names[i]));
    all = all && added;
  }
  return all;
}

bool PlanOutputs(const NameList *inputs, const OutputPlan *plan, NameList *outputs, bool *outputsNew) {
  *outputsNew = plan->outDir && OutputDirectoryEmpty(plan->outDir);
  // The order matters: emptiness was asked above, before OutputDirectory can make the directory.
  return NameOutputs(inputs, plan, outputs) && NoCollision(inputs, plan, outputs, !*outputsNew) &&
         (!plan->outDir || OutputDirectory(plan->outDir));
}
