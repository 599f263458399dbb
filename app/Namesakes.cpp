#include "app/Namesakes.h"

#include <algorithm>
#include <string_view>

#include "platform/FileFind.h"

namespace movitra {

namespace {

// What decides an input's movie path: the listed path (which ends in "gif",
// in any case) but for the ending the movie replaces; when every movie goes
// into one folder, only its part below the folder its search began in.
std::string_view MovieKey(const PathList& files, size_t i, bool intoOneFolder) {
  const std::string_view path = intoOneFolder ? files.Relative(i) : files[i];
  return path.substr(0, path.size() - 3);
}

}  // namespace

Namesakes::Namesakes(const PathList& files, bool intoOneFolder)
    : before_(files.Size(), kNoIndex), written_(files.Size()) {
  // Sorted by key and then by place, each input follows the one before it
  // of the same key.
  std::vector<uint32_t> order(files.Size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  const auto key = [&files, intoOneFolder](uint32_t i) { return MovieKey(files, i, intoOneFolder); };
  std::stable_sort(order.begin(), order.end(),
                   [&key](uint32_t a, uint32_t b) { return platform::ComparePaths(key(a), key(b)) < 0; });
  for (size_t k = 1; k < order.size(); ++k) {
    if (platform::ComparePaths(key(order[k]), key(order[k - 1])) == 0) before_[order[k]] = order[k - 1];
  }
}

size_t Namesakes::Holder(size_t j) const {
  for (size_t k = Before(j); k != kNone; k = Before(k)) {
    if (written_[k]) return k;
  }
  return kNone;
}

}  // namespace movitra
