// Text for people (messages, the lines of info and check, JSON) as it must
// reach them: to a console as UTF-16 through WriteConsoleW, which shows every
// character whatever the console's code page; to a file or a pipe as the
// UTF-8 bytes themselves.  The stream's buffer is flushed first, so that
// text written here and through stdio keeps its order.  On a job of a run
// on several threads the text is kept for the run to print (job_text.h).
#ifndef RASCONV_TEXT_OUT_H
#define RASCONV_TEXT_OUT_H

#include <stddef.h>
#include <stdio.h>

// False when the write failed (a closed pipe, a full disk).
bool TextWrite(FILE *stream, const char *utf8, size_t size);
bool TextPrint(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
