// Wildcard file search: glob-style patterns (*, ?, [...]) in the last path
// component, the directory part taken literally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace movitra {

namespace platform {

class FileFind {
 public:
  // Starts a search; true when anything (of any kind) matches.
  bool FindFile(const std::string& fileSpec);
  // Makes the next match current; true when a further match follows it. Must
  // be called once before the first match can be examined.
  bool FindNextFile();
  // Absolute path of the current match, folded lexically (no symlinks resolved).
  const std::string& GetFilePath() const { return currentPath_; }
  // Whether the current match is a regular file after following symlinks:
  // what the batch run lists (directories and devices are left out).
  bool IsRegularFile() const;

 private:
  // The matches' names; their full paths are made one at a time, so that a
  // folder of millions costs little more than the names.
  std::string directory_;
  std::vector<std::string> names_;
  size_t next_ = 0;
  std::string currentPath_;
};

// A file specification's folder part ("" for the current folder) and the
// pattern of its last component, as FindFile takes them apart.
void SplitFileSpec(const std::string& fileSpec, std::string& folder, std::string& pattern);

// Whether a name matches a pattern as FindFile matches it (a leading dot only
// by a pattern that begins with one).
bool NameMatches(const std::string& pattern, const std::string& name);

// One entry of a folder. A link to a file counts as the file; a link to a
// folder (on Windows, a junction too) is told apart from a folder.
enum class EntryKind { kFile, kFolder, kLinkToFolder, kOther };
struct FolderEntry {
  std::string name;
  EntryKind kind;
};

// The folder's entries but "." and "..", in the order FindFile lists its
// matches: 0, or the errno of the listing that failed.
int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The folder as FindFile shows the paths of its matches: absolute, folded,
// without a separator at the end (but for a root).
std::string FoldedFolder(const std::string& folder);

// The current directory joined with path (unless absolute), with ".", ".."
// and repeated slashes folded lexically.
std::string AbsolutePath(const std::string& path);

// What a path names, after following symbolic links.
enum class PathKind { kNothing, kFile, kFolder, kOther };
PathKind KindOf(const std::string& path);

// The size of a file in bytes; 0 when it cannot be told.
uint64_t FileSizeOf(const std::string& path);

// Whether path names an entry of the file system, a broken symbolic link
// included.
bool EntryExists(const std::string& path);

// Orders absolute paths so that two naming the same file compare equal:
// byte by byte, or ignoring case where names differing in case alone are
// the same (Windows). Negative, 0 or positive.
int ComparePaths(std::string_view a, std::string_view b);

// Whether c separates path components here ('/', and on Windows '\').
bool IsPathSeparator(char c);

}  // namespace platform

}  // namespace movitra
