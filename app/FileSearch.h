// What the command line's file specifications list, in order: a pattern (or
// a plain name) matched in its folder, a folder named as it is for the
// files in it, and with /S every folder below as well. Only regular files
// whose names end in "gif" are listed; folders that cannot be listed are
// said to on the console as they are met.
#pragma once

#include <string>
#include <vector>

#include "app/PathList.h"

namespace movitra {

class ConsoleReport;

class FileSearch {
 public:
  // subfolders: /S.
  FileSearch(bool subfolders, PathList& files, ConsoleReport& console)
      : subfolders_(subfolders), files_(files), console_(console) {}

  // Lists what spec finds; true when it counts as found: a name of any kind
  // matched somewhere, or a folder named as it is (listable or not).
  bool Search(const std::string& spec);
  // The folders that could not be listed, in search order, with the words
  // of their error lines after "Error: ".
  struct Failure {
    std::string folder;
    std::string words;
  };
  const std::vector<Failure>& Failures() const { return failures_; }

 private:
  struct Walk {
    std::string pattern;
    size_t relativeFrom;  // where the part below the search's folder begins
    bool matched = false;
    bool sawSubfolder = false;
  };
  // One folder's entries in order, each subfolder's at its place with /S;
  // top: the folder the search began in.
  void WalkFolder(const std::string& folder, Walk& walk, bool top, bool quietAtTop);
  bool SearchFolder(const std::string& spec);
  bool SearchPattern(const std::string& spec);

  const bool subfolders_;
  PathList& files_;
  ConsoleReport& console_;
  std::vector<Failure> failures_;
};

// Whether a specification's last component holds wildcards.
bool HasWildcards(const std::string& spec);

}  // namespace movitra
