/*
 * Keeps its own copies of names in an array that doubles when full: 16, 32, 64.
 */
#include "tools/rasconv/files/name_list.h"

#include <stdlib.h>
#include <string.h>

bool NameListAdd(NameList *list, const char *name) {
  if (list->count == list->capacity) {
    int grown = list->capacity ? list->capacity * 2 : 16;
    char **bigger = static_cast<char **>(realloc(list->names, static_cast<size_t>(grown) * sizeof(char *)));
    if (!bigger) return false;
    list->names = bigger;
    list->capacity = grown;
  }
  // Copied before the count moves, so a failure here leaves only spare capacity and a list still
  // valid.
  char *copy = strdup(name);
  if (!copy) return false;
  list->names[list->count++] = copy;
  return true;
}

void NameListFree(NameList *list) {
  for (int i = 0; i < list->count; i++) free(list->names[i]);
  free(list->names);
  *list = NameListEmpty();
}
