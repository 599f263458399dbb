// The files a batch converts, in order: the paths in large blocks of text,
// so that a list of millions of files costs little more than their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace movitra {

class PathList {
 public:
  // relativeFrom: where, in path, the part begins that a /O: folder
  // mirrors (its name, or its path below the folder a search began in).
  void Add(const std::string& path, size_t relativeFrom);
  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  std::string_view operator[](size_t i) const;
  // The part of entry i below the folder its search began in.
  std::string_view Relative(size_t i) const { return (*this)[i].substr(entries_[i].relativeFrom); }
  // Keeps the first of every path listed more than once (compared by
  // platform::ComparePaths), in order.
  void RemoveRepeats();

 private:
  struct Entry {
    uint32_t block;
    uint32_t offset;
    uint32_t length;
    uint32_t relativeFrom;
  };
  // Filled one after the other, never moved (so that no copy of the whole
  // text is ever made); a path longer than a block gets one of its own.
  std::vector<std::string> blocks_;
  std::vector<Entry> entries_;
};

}  // namespace movitra
