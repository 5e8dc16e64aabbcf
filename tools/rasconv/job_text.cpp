/*
 * Collects the text a thread prints to standard output and standard error in one memory block, so
 * that it can be replayed later in its original order. A thread binds a JobText, its prints are
 * then stored as pieces, each a stream mark and a length before the bytes, and JobTextReplay
 * writes them out and empties the block. Without a bound JobText, JobTextPrint writes straight to
 * the stream.
 */
#include "tools/rasconv/job_text.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// One per thread, so jobs running at once collect their text apart without a lock.
thread_local JobText *bound = nullptr;

// One byte for the stream (1 output, 2 error) and four for the length.
const size_t PIECE_HEAD = 5;

bool Reserve(JobText *t, size_t more) {
  if (t->size - t->used >= more) return true;
  size_t grown = t->size ? t->size : 1024;
  // Starting from 1024, a need of 5000 bytes in an empty block doubles up to 8192.
  while (grown - t->used < more) {
    if (grown > SIZE_MAX / 2) return false;
    grown *= 2;
  }
  char *bigger = static_cast<char *>(realloc(t->bytes, grown));
  if (!bigger) return false;
  t->bytes = bigger;
  t->size = grown;
  return true;
}

// Copied out with memcpy, as the length lies at an odd offset and may be unaligned.
uint32_t PieceLength(const char *head) {
  uint32_t n;
  memcpy(&n, head + 1, sizeof n);
  return n;
}

}  // namespace

void JobTextBind(JobText *text) { bound = text; }

bool JobTextBound() { return bound != nullptr; }

bool JobTextTake(FILE *stream, const void *bytes, size_t size) {
  JobText *t = bound;
  if (!t || size > UINT32_MAX - PIECE_HEAD || !Reserve(t, size + PIECE_HEAD)) return false;
  char which = stream == stderr ? 2 : 1;
  // Computed only after Reserve, which may move the block. Text for the same stream extends the
  // last piece, unless its 32-bit length would overflow.
  char *last = t->used ? t->bytes + t->last : nullptr;
  if (last && last[0] == which && PieceLength(last) <= UINT32_MAX - size) {
    uint32_t n = PieceLength(last) + static_cast<uint32_t>(size);
    memcpy(last + 1, &n, sizeof n);
  } else {
    t->last = t->used;
    uint32_t n = static_cast<uint32_t>(size);
    t->bytes[t->used] = which;
    memcpy(t->bytes + t->used + 1, &n, sizeof n);
    t->used += PIECE_HEAD;
  }
  memcpy(t->bytes + t->used, bytes, size);
  t->used += size;
  return true;
}

void JobTextPrint(FILE *stream, const char *format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  char *text = small;
  // n leaves out the terminator, so a text of 512 characters already needs the larger block. The
  // arguments are started anew because the first pass used them up.
  if (static_cast<size_t>(n) >= sizeof small && (text = static_cast<char *>(malloc(static_cast<size_t>(n) + 1)))) {
    va_start(args, format);
    vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
  }
  if (!text) return;
  if (!JobTextTake(stream, text, static_cast<size_t>(n))) fwrite(text, 1, static_cast<size_t>(n), stream);
  if (text != small) free(text);
}

void JobTextReplay(JobText *text) {
  for (size_t at = 0; at < text->used;) {
    FILE *stream = text->bytes[at] == 2 ? stderr : stdout;
    uint32_t n = PieceLength(text->bytes + at);
    if (stream == stderr) fflush(stdout);  // as the file's own run would have it
    fwrite(text->bytes + at + PIECE_HEAD, 1, n, stream);
    at += PIECE_HEAD + n;
  }
  fflush(stdout);
  // The block itself is kept for the next text; used = 0 makes JobTextTake begin a new piece.
  text->used = text->last = 0;
}

void JobTextFree(JobText *text) {
  free(text->bytes);
  memset(text, 0, sizeof *text);
}
