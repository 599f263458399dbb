/*
 * Finds the corpus folder through the environment and lists its GIF files. Each call runs
 * FindCorpus again, so a changed MOVITRA_CORPUS takes effect at once.
 */
#include "Corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// The folder, or why there is none.
struct Corpus {
  // Exactly one of the two strings is empty.
  std::string dir;
  std::string absence;
};

Corpus FindCorpus() {
  const char* named = std::getenv("MOVITRA_CORPUS");
  if (named == nullptr || *named == '\0') {
    return {"", "GIF corpus not found: set MOVITRA_CORPUS to a folder of GIF files"};
  }
  struct stat info;
  if (stat(named, &info) != 0 || !S_ISDIR(info.st_mode)) {
    return {"", std::string("GIF corpus not found: MOVITRA_CORPUS=") + named + " is not a folder"};
  }
  return {named, ""};
}

}  // namespace

std::string CorpusDir() { return FindCorpus().dir; }

std::string CorpusAbsence() { return FindCorpus().absence; }

std::vector<std::string> CorpusGifs() {
  std::vector<std::string> files;
  const std::string dir = CorpusDir();
  if (dir.empty()) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Case matters here: a.gif is listed, a.GIF is not.
    if (entry.is_regular_file() && entry.path().extension() == ".gif") {
      files.push_back(std::filesystem::relative(entry.path(), dir).string());
    }
  }
  // Directory iteration has no specified order; sorting makes the list repeatable.
  std::sort(files.begin(), files.end());
  return files;
}
