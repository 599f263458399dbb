// Wildcard file search: glob-style patterns (*, ?, [...]) in the last path
// component, the directory part taken literally.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class FileFind {
 public:
  // Starts a search; true when anything (of any kind) matches.
  bool FindFile(const std::string& fileSpec);
  // Makes the next match current; true when a further match follows it. Must
  // be called once before the first match can be examined.
  bool FindNextFile();
  // Absolute path of the current match, folded lexically (no symlinks resolved).
  const std::string& GetFilePath() const { return matches_[current_]; }
  // Whether the current match is a regular file after following symlinks:
  // what the batch run lists (directories and devices are left out).
  bool IsRegularFile() const;

 private:
  std::vector<std::string> matches_;
  size_t current_ = 0;
  size_t next_ = 0;
};

// The current directory joined with path (unless absolute), with ".", ".."
// and repeated slashes folded lexically.
std::string AbsolutePath(const std::string& path);

// What a path names, after following symbolic links.
enum class PathKind { kNothing, kFile, kFolder, kOther };
PathKind KindOf(const std::string& path);

// The size of a file in bytes; 0 when it cannot be told.
uint64_t FileSizeOf(const std::string& path);

}  // namespace platform
