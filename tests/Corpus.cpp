/*
 * Finds the GIF files the corpus tests run on; a missing corpus gives an empty list, not an error.
 */
#include "Corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

std::string CorpusDir() {
  const char* configured = std::getenv("MOVITRA_CORPUS");
  const std::string dir = configured != nullptr && *configured != '\0'
                              ? configured
                              : std::string(MOVITRA_SOURCE_DIR) + "/../shared/corpus/gif";
  struct stat info;
  // A configured path that is no directory also gives an empty string, without falling back to the
  // default.
  return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? dir : "";
}

std::vector<std::string> CorpusGifs() {
  std::vector<std::string> files;
  const std::string dir = CorpusDir();
  if (dir.empty()) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".gif") {
      files.push_back(std::filesystem::relative(entry.path(), dir).string());
    }
  }
  // Directory iteration has no specified order; sorting keeps runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}
