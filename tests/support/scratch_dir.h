// A directory of a test's own under the temporary directory, made the
// current directory while the object lives and removed with all it holds
// afterwards; and whole-file helpers by wide name, for tests of file names.
#pragma once

#include <string>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::wstring &path() const { return path_; }

 private:
  std::wstring path_;
  std::wstring previous_;
};

// False when the file cannot be made.
bool PutFile(const std::wstring &name, const std::string &bytes);
// The bytes of the file; "<missing>" when it cannot be opened.
std::string FileBytes(const std::wstring &name);
