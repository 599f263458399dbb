#include "app/FileSearch.h"

#include "app/ConsoleReport.h"
#include "convert/Convert.h"
#include "platform/ErrorText.h"
#include "platform/FileFind.h"
#include "platform/Framework.h"

namespace movitra {

namespace {

// Where the part of a path below folder begins, in folder joined with a name.
size_t PastFolder(const std::string& folder) {
  return folder.size() + (!folder.empty() && platform::IsPathSeparator(folder.back()) ? 0 : 1);
}

}  // namespace

bool HasWildcards(const std::string& spec) {
  size_t name = spec.size();
  while (name > 0 && !platform::IsPathSeparator(spec[name - 1])) --name;
  return spec.find_first_of("*?[", name) != std::string::npos;
}

bool FileSearch::Search(const std::string& spec) {
  if (!HasWildcards(spec) && platform::KindOf(spec) == platform::PathKind::kFolder) return SearchFolder(spec);
  return SearchPattern(spec);
}

bool FileSearch::SearchFolder(const std::string& spec) {
  // As FOLDER/* would: the names that begin with a dot are passed over.
  const std::string folder = platform::FoldedFolder(spec);
  Walk walk{"*", PastFolder(folder)};
  WalkFolder(folder, walk, true, false);
  if (walk.sawSubfolder && !subfolders_) {
    console_.Err("movitrax: \"" + spec + "\" has subfolders; /S converts the GIF files in them too\n");
  }
  return true;
}

bool FileSearch::SearchPattern(const std::string& spec) {
  if (subfolders_) {
    std::string folder, pattern;
    platform::SplitFileSpec(spec, folder, pattern);
    if (pattern.empty()) return false;
    const std::string top = platform::FoldedFolder(folder);
    Walk walk{pattern, PastFolder(top)};
    // The pattern's own folder that cannot be listed matches nothing, as
    // without /S.
    WalkFolder(top, walk, true, true);
    return walk.matched;
  }
  platform::FileFind finder;
  if (!finder.FindFile(spec)) return false;
  // The list is complete before the first job, so the movies written by
  // this run are never picked up by it.
  for (bool more = true; more;) {
    more = finder.FindNextFile();
    const std::string& path = finder.GetFilePath();
    if (!finder.IsRegularFile() || !IsGifName(path)) continue;
    size_t name = path.size();
    while (name > 0 && !platform::IsPathSeparator(path[name - 1])) --name;
    files_.Add(path, name);
  }
  return true;
}

void FileSearch::WalkFolder(const std::string& folder, Walk& walk, bool top, bool quietAtTop) {
  std::vector<platform::FolderEntry> entries;
  if (const int error = platform::ListFolder(folder, entries)) {
    if (top && quietAtTop) return;
    failures_.push_back({folder, "cannot search " + folder + ": " + platform::ErrorText(error)});
    console_.Err("Error: " + failures_.back().words + "\n");
    return;
  }
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = platform::JoinPath(folder, entry.name);
    if (platform::NameMatches(walk.pattern, entry.name)) {
      walk.matched = true;
      if (entry.kind == platform::EntryKind::kFile && IsGifName(entry.name)) files_.Add(path, walk.relativeFrom);
    }
    // Hidden folders and links to folders below are not entered.
    if (entry.kind != platform::EntryKind::kFolder || entry.name[0] == '.') continue;
    walk.sawSubfolder = true;
    if (subfolders_) WalkFolder(path, walk, false, quietAtTop);
  }
}

}  // namespace movitra
