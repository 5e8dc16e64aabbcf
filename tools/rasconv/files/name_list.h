// A growing list of UTF-8 names, each its own copy.
#ifndef RASCONV_NAME_LIST_H
#define RASCONV_NAME_LIST_H

struct NameList {
  char **names;
  int count;
  int capacity;
};

inline NameList NameListEmpty() { return NameList{nullptr, 0, 0}; }
// Appends a copy of `name`; false when memory runs out.
bool NameListAdd(NameList *list, const char *name);
void NameListFree(NameList *list);

#endif
