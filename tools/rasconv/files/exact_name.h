// Names that the system looks up exactly as written, for files that cannot
// meet another file by letter case.
//
// Under Wine a name that is not there yet costs a read of its whole folder:
// Windows names ignore letter case and Linux folders keep it, so Wine
// compares every entry before it can answer "not there".  Each file of a run
// asks three such questions (is the target there, make the temporary file,
// rename it to the target), each reading a folder that grows with the run,
// and the reads hold the folder against the creates and renames of every
// other job: one process of 15 jobs spent more time waiting on its output
// folder than writing PNG.  Wine also takes a path in the form of its Unix
// path (\\?\unix\home\...), looked up exactly, without that read.
//
// Used where letter case cannot meet another file: the temporary files,
// whose names the run makes up, and the targets of a run whose output folder
// held nothing when it began.  Real Windows has no such form and needs none.
#ifndef RASCONV_EXACT_NAME_H
#define RASCONV_EXACT_NAME_H

#include <wchar.h>

// `path` (a full path: \\?\ form or drive letter) as a name looked up
// exactly: \\?\unix\ and the Unix path of its folder, then its last part as
// written.  From malloc; null outside Wine, when the folder has no Unix path
// or one outside printable ASCII, or when the last part holds anything but
// printable ASCII that a Windows name may hold (its Unix spelling would then
// be Wine's to choose).
wchar_t *ExactName(const wchar_t *path);

#endif
