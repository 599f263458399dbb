#include "app/PathList.h"

#include <algorithm>

#include "platform/FileFind.h"

namespace movitra {

namespace {
constexpr size_t kBlockSize = size_t{1} << 16;
}

void PathList::Add(const std::string& path, size_t relativeFrom) {
  if (blocks_.empty() || blocks_.back().size() + path.size() > blocks_.back().capacity()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockSize, path.size()));
  }
  std::string& block = blocks_.back();
  entries_.push_back({static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.size()),
                      static_cast<uint32_t>(path.size()), static_cast<uint32_t>(relativeFrom)});
  block += path;
}

std::string_view PathList::operator[](size_t i) const {
  const Entry& e = entries_[i];
  return std::string_view(blocks_[e.block]).substr(e.offset, e.length);
}

void PathList::RemoveRepeats() {
  if (entries_.size() < 2) return;
  // Sorted by path and then by place, the first of each run of equal paths
  // is the one to keep; the rest are left out (their text stays unused).
  std::vector<size_t> order(entries_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return platform::ComparePaths((*this)[a], (*this)[b]) < 0; });
  std::vector<bool> repeated(entries_.size());
  for (size_t k = 1; k < order.size(); ++k) {
    if (platform::ComparePaths((*this)[order[k]], (*this)[order[k - 1]]) == 0) repeated[order[k]] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!repeated[i]) entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

}  // namespace movitra
