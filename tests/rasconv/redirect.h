// What the code under test prints, caught in a file (rasconv's tests).
#ifndef RASCONV_TEST_REDIRECT_H
#define RASCONV_TEST_REDIRECT_H

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>

// A stream's descriptor pointed at a file while the object lives.
class Redirect {
 public:
  Redirect(FILE *stream, const char *path) : stream_(stream), path_(path) {
    fflush(stream_);
    saved_ = _dup(_fileno(stream_));
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    _dup2(fd, _fileno(stream_));
    _close(fd);
  }
  ~Redirect() { Restore(); }
  // What the stream received.
  std::string Text() {
    Restore();
    std::string text;
    FILE *f = fopen(path_, "rb");
    for (int c; f && (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
    if (f) fclose(f);
    remove(path_);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stream_);
    _dup2(saved_, _fileno(stream_));
    _close(saved_);
    saved_ = -1;
  }
  FILE *stream_;
  const char *path_;
  int saved_;
};

#endif
