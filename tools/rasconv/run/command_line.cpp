/*
 * Converts the wide command line to UTF-8 arguments held in one allocation. Windows splits the
 * line, ArgumentUtf8 converts each part into its own buffer, and Gather packs the parts behind a
 * pointer table, after which the temporary buffers are freed on success and failure alike.
 */
#include "tools/rasconv/run/command_line.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tools/rasconv/base/utf.h"

namespace {

// Each argument in UTF-8, from malloc; the shown form when it is not valid.
char *ArgumentUtf8(const wchar_t *wide, bool *valid) {
  uint32_t error = 0;
  char *utf8 = Utf8FromWide(wide, &error);
  *valid = utf8 != nullptr;
  // Running out of memory returns null, which stops the caller; another conversion error gives the
  // shown form, with *valid false.
  return utf8 || error == ERROR_NOT_ENOUGH_MEMORY ? utf8 : Utf8ShownFromWide(wide);
}

// Copies the strings after the pointer table of one block.
bool Gather(char **parts, int count, Arguments *args) {
  // The extra slot is for the closing null. With 8-byte pointers, "a" and "bc" need 24 + 2 + 3 =
  // 29 bytes.
  size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(char *);
  for (int i = 0; i < count; i++) bytes += strlen(parts[i]) + 1;
  char **values = static_cast<char **>(malloc(bytes));
  if (!values) return false;
  char *at = reinterpret_cast<char *>(values + count + 1);
  for (int i = 0; i < count; i++) {
    size_t n = strlen(parts[i]) + 1;
    memcpy(at, parts[i], n);
    values[i] = at;
    at += n;
  }
  values[count] = nullptr;
  args->values = values;
  args->count = count;
  return true;
}

}  // namespace

bool ArgumentsFromCommandLine(const wchar_t *commandLine, Arguments *args) {
  args->count = 0;
  args->values = nullptr;
  args->invalid = -1;
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(commandLine, &count);
  if (!wide) return false;
  // Zeroed, so that slots not reached after a failure are null and can be freed like the rest.
  char **parts = static_cast<char **>(calloc(static_cast<size_t>(count) + 1, sizeof(char *)));
  bool ok = parts != nullptr;
  for (int i = 0; ok && i < count; i++) {
    bool valid = true;
    parts[i] = ArgumentUtf8(wide[i], &valid);
    ok = parts[i] != nullptr;
    if (!valid && args->invalid < 0) args->invalid = i;
  }
  ok = ok && Gather(parts, count, args);
  for (int i = 0; parts && i < count; i++) free(parts[i]);
  free(parts);
  LocalFree(wide);
  return ok;
}

void ArgumentsFree(Arguments *args) {
  free(args->values);
  args->values = nullptr;
  args->count = 0;
}
