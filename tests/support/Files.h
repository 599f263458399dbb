// Scratch directories and whole-file helpers for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away. Throws std::runtime_error if it cannot be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Removes a file or a directory tree; directories a test made unreadable or
// unwritable are opened up first. Symbolic links are removed, not followed.
bool RemoveTree(const std::string& path);

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
// Empty if the file cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteFile(const std::string& path, const std::string& text);
// True if anything (file, directory, even a dangling link) has this name.
bool FileExists(const std::string& path);
// Entry names, sorted, dot files included, "." and ".." left out.
std::vector<std::string> ListDir(const std::string& path);

}  // namespace testsupport
