/*
 * Finds and describes files on POSIX systems. A search splits its specification into folder and
 * pattern, keeps the sorted names that match and the folder's absolute path, then builds one full
 * path per step. FindFile must come first, and FindNextFile once before the current path means
 * anything. Folder paths have their parent steps resolved through the file system before the rest
 * is folded as text, so they name the folder that was really listed. The remaining functions
 * answer single questions about a path and keep no state.
 */
#include "platform/FileFind.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace movitra {

namespace platform {

namespace {

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only ERANGE means the buffer was too small, and it doubles from 256 to 512 and so on; with
    // any other error the root stands in.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// A ".." after a symbolic link leads to the link target's parent, which is
// where the search listed the folder: the part of the directory up to its
// last ".." is taken as the file system resolves it, the rest as written
// (so the names of links after it are kept). Without "..", or when it cannot
// be resolved, the directory stays as it is, to be folded lexically.
std::string ResolveParentSteps(const std::string& directory) {
  size_t end = std::string::npos;  // just past the last ".." component
  for (size_t start = 0; start <= directory.size();) {
    size_t slash = directory.find('/', start);
    if (slash == std::string::npos) slash = directory.size();
    // For "a/link/../b" this leaves end at 9, so "a/link/.." is resolved and "/b" is appended as
    // written.
    if (directory.compare(start, slash - start, "..") == 0) end = slash;
    start = slash + 1;
  }
  if (end == std::string::npos) return directory;
  char* resolved = realpath(directory.substr(0, end).c_str(), nullptr);
  if (resolved == nullptr) return directory;
  std::string result = resolved;
  std::free(resolved);
  // If the first part resolves to the root, the result begins with two slashes, which AbsolutePath
  // folds into one.
  return result + directory.substr(end);
}

}  // namespace

// Components go on a stack that ".." pops, and at the root ".." has no effect. In /home,
// "a/./b//../c" becomes "/home/a/c".
std::string AbsolutePath(const std::string& path) {
  const std::string joined = (!path.empty() && path[0] == '/') ? path : CurrentDirectory() + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return "/";
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result;
}

void SplitFileSpec(const std::string& fileSpec, std::string& folder, std::string& pattern) {
  const size_t slash = fileSpec.rfind('/');
  // "/x.gif" needs its own case: cutting at position 0 would give "", which means the current
  // folder.
  folder = slash == std::string::npos ? "" : (slash == 0 ? "/" : fileSpec.substr(0, slash));
  pattern = slash == std::string::npos ? fileSpec : fileSpec.substr(slash + 1);
}

// FNM_PERIOD: a leading dot must be matched explicitly, as with shell globs.
bool NameMatches(const std::string& pattern, const std::string& name) {
  return fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

// The parent steps must be resolved first, since folding as text would drop a link together with
// the ".." after it.
std::string FoldedFolder(const std::string& folder) {
  return AbsolutePath(folder.empty() ? std::string(".") : ResolveParentSteps(folder));
}

bool FileFind::FindFile(const std::string& fileSpec) {
  names_.clear();
  next_ = 0;
  std::string directory, pattern;
  SplitFileSpec(fileSpec, directory, pattern);
  if (pattern.empty()) return false;

  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (NameMatches(pattern, entry->d_name)) names_.push_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order, so sorting makes runs repeatable.
  std::sort(names_.begin(), names_.end());
  // Made absolute once, so that the current directory is asked for once.
  directory_ = FoldedFolder(directory) + "/";
  return !names_.empty();
}

namespace {

EntryKind KindOfEntry(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_REG) return EntryKind::kFile;
  if (entry.d_type == DT_DIR) return EntryKind::kFolder;
  // Links need a look at their target, and some file systems report no type at all; only these two
  // cases cost a stat call.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::kOther;
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + entry.d_name;
  struct stat own, target;
  if (lstat(path.c_str(), &own) != 0) return EntryKind::kOther;
  const bool link = S_ISLNK(own.st_mode);
  // A link whose target cannot be reached counts as kOther.
  if (link && stat(path.c_str(), &target) != 0) return EntryKind::kOther;
  const mode_t mode = link ? target.st_mode : own.st_mode;
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return link ? EntryKind::kLinkToFolder : EntryKind::kFolder;
  return EntryKind::kOther;
}

}  // namespace

int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return errno;
  int error = 0;
  for (;;) {
    // readdir returns NULL both at the end and on failure, and only errno tells them apart. It is
    // reset on every round because KindOfEntry's calls may set it.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({name, KindOfEntry(folder, *entry)});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return error;
}

bool FileFind::FindNextFile() {
  if (next_ < names_.size()) currentPath_ = AbsolutePath(directory_ + names_[next_++]);
  // The result speaks of the match after this one: with two names the calls return true, then
  // false, and the second path is still to be used.
  return next_ < names_.size();
}

bool FileFind::IsRegularFile() const { return KindOf(currentPath_) == PathKind::kFile; }

uint64_t FileSizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
}

PathKind KindOf(const std::string& path) {
  struct stat info;
  // A broken link is kNothing here because stat follows it, while EntryExists uses lstat and finds
  // the link itself.
  if (stat(path.c_str(), &info) != 0) return PathKind::kNothing;
  return S_ISREG(info.st_mode) ? PathKind::kFile : S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

int ComparePaths(std::string_view a, std::string_view b) { return a.compare(b); }

bool IsPathSeparator(char c) { return c == '/'; }

}  // namespace platform

}  // namespace movitra
