// The program's arguments in UTF-8, read from the wide command line: the
// ANSI argv of the C runtime replaces every character outside the code page
// with a look-alike or '?', and so names another file.
#ifndef RASCONV_COMMAND_LINE_H
#define RASCONV_COMMAND_LINE_H

struct Arguments {
  int count;
  char **values;  // count UTF-8 strings, values[0] the program
  int invalid;    // the first argument that is not valid UTF-16 (an
                  // unpaired surrogate), shown with U+FFFD; -1 when none
};

// Splits `commandLine` as CommandLineToArgvW does.  False only when memory
// runs out.  One block holds everything; ArgumentsFree releases it.
bool ArgumentsFromCommandLine(const wchar_t *commandLine, Arguments *args);
void ArgumentsFree(Arguments *args);

#endif
