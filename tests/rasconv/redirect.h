// What the code under test prints, caught in a file (rasconv's tests).
#ifndef RASCONV_TEST_REDIRECT_H
#define RASCONV_TEST_REDIRECT_H

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>

// A stream's descriptor pointed at a file while the object lives; with
// `also`, a second stream into the same file, as when standard output and
// standard error go to one console or pipe: the order of their bytes then
// shows in the file.
class Redirect {
 public:
  Redirect(FILE *stream, const char *path, FILE *also = nullptr) : streams_{stream, also}, path_(path) {
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    for (int i = 0; i < 2; i++) {
      saved_[i] = -1;
      if (!streams_[i]) continue;
      fflush(streams_[i]);
      saved_[i] = _dup(_fileno(streams_[i]));
      _dup2(fd, _fileno(streams_[i]));
    }
    _close(fd);
  }
  ~Redirect() { Restore(); }
  // What the streams received.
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
    for (int i = 0; i < 2; i++) {
      if (saved_[i] < 0) continue;
      fflush(streams_[i]);
      _dup2(saved_[i], _fileno(streams_[i]));
      _close(saved_[i]);
      saved_[i] = -1;
    }
  }
  FILE *streams_[2];
  const char *path_;
  int saved_[2];
};

#endif
