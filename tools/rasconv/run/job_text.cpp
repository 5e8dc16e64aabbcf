/*
 * Output of a bound thread is appended to one growing buffer as pieces: a stream byte, a 4-byte
 * length, the text. JobTextTake finds the buffer through the thread-local pointer that JobTextBind
 * sets; JobTextDrain walks the pieces, in jobs.cpp from another thread. There is no lock here, so
 * the callers must keep the two apart.
 */
#include "tools/rasconv/run/job_text.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

thread_local JobText *bound = nullptr;

const size_t PIECE_HEAD = 5;

bool Reserve(JobText *t, size_t more) {
  if (t->size - t->used >= more) return true;
  size_t grown = t->size ? t->size : 1024;
  // `used` never exceeds `size`, so the subtraction cannot wrap. With size 1024, used 1000 and
  // more 2000, two doublings give 4096.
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
  // Formed only after Reserve, since realloc may have moved the buffer.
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

void JobTextDrain(JobText *text, void (*put)(FILE *stream, const char *bytes, size_t size)) {
  for (size_t at = 0; at < text->used;) {
    uint32_t n = PieceLength(text->bytes + at);
    put(text->bytes[at] == 2 ? stderr : stdout, text->bytes + at + PIECE_HEAD, n);
    at += PIECE_HEAD + n;
  }
  // The memory stays allocated for the next text; only JobTextFree gives it back.
  text->used = text->last = 0;
}

void JobTextFree(JobText *text) {
  free(text->bytes);
  memset(text, 0, sizeof *text);
}
