// The text of one file of a run on several threads (jobs.h): what the
// file's command prints on standard output and standard error is kept on
// its thread, in the order written, and printed by the run's main thread
// when the file's turn comes, so that a run prints what it would print one
// file after another.
#ifndef RASCONV_JOB_TEXT_H
#define RASCONV_JOB_TEXT_H

#include <stddef.h>
#include <stdio.h>

struct JobText {
  char *bytes;  // pieces: the stream (1 stdout, 2 stderr), 4 bytes of length, the text
  size_t used;
  size_t size;
  size_t last;  // where the last piece starts, so that a write to the same stream joins it
};

// From now on the calling thread's text goes to `text`; null: to the streams.
void JobTextBind(JobText *text);
// Whether the calling thread's text is kept.
bool JobTextBound();
// Keeps the bytes when the calling thread is bound; false when it is not
// (or memory ran out): the caller writes them itself.
bool JobTextTake(FILE *stream, const void *bytes, size_t size);
// Hands each piece to `put` in the order written, then empties the text.
void JobTextDrain(JobText *text, void (*put)(FILE *stream, const char *bytes, size_t size));
void JobTextFree(JobText *text);

#endif
