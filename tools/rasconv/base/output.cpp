/*
 * Maps format names and path extensions to OutputKind and back through one table, NAMES, which is
 * indexed by the enum's values and must keep their order.
 */
#include "tools/rasconv/base/output.h"

#include <string.h>
#include <windows.h>

namespace {
const char *const NAMES[] = {"", "png", "ppm", "pgm", "pbm", "pam", "ras"};
}

OutputKind OutputKindNamed(const char *name) {
  for (int k = OUTPUT_PNG; k <= OUTPUT_RAS; k++)
    if (!lstrcmpiA(name, NAMES[k])) return static_cast<OutputKind>(k);
  return OUTPUT_NONE;
}

OutputKind OutputKindOf(const char *path) {
  const char *dot = strrchr(path, '.');
  // In "a.b/c" the last dot belongs to a directory, so there is no extension.
  if (!dot || strpbrk(dot, "/\\")) return OUTPUT_NONE;
  return OutputKindNamed(dot + 1);
}

const char *OutputExtension(OutputKind kind) { return NAMES[kind]; }
