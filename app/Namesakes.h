// A movie path is written once in a run: an input whose movie would stand
// where an earlier input's movie was written in the same run is not
// converted, so that no movie is lost to a namesake (x.gif and x.GIF, or
// a.gif of two folders into one /O: folder). Paths compare as the list
// compares them: folded, and without case where the system ignores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/PathList.h"

namespace movitra {

class Namesakes {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  // intoOneFolder: the movies go into one /O: folder, so that inputs of one
  // name in different folders meet there.
  Namesakes(const PathList& files, bool intoOneFolder);

  // The last input before j whose movie would take j's path, or kNone.
  size_t Before(size_t j) const { return before_[j] == kNoIndex ? kNone : before_[j]; }
  // j's movie was written.
  void Written(size_t j) { written_[j] = true; }
  // The earlier input whose movie this run wrote at j's path, or kNone.
  size_t Holder(size_t j) const;

 private:
  static constexpr uint32_t kNoIndex = UINT32_MAX;
  std::vector<uint32_t> before_;
  std::vector<bool> written_;
};

}  // namespace movitra
