// How many movie frames each image gets, and the movie's frame rate.
#pragma once

#include <cstdint>
#include <vector>

namespace movitra {

class FrameTiming {
 public:
  // Without a plan: 10 frames a second, and max(1, delay / 10) frames per
  // image (its delay rounded down to a tenth of a second).
  //
  // With one, from the delays of every image the movie will show (the GIF's
  // own timing): each delay of 0 or 1 counts as 10, as browsers show it; the
  // rate is 100 / g frames a second for their greatest common divisor g
  // (within 1 to 50), and image k starts at the frame nearest to the sum of
  // the delays before it, so that the movie lasts as long as the GIF. Where
  // g is 10 this is the timing without a plan.
  void Plan(const std::vector<int>& delays);
  // 8.8 fixed point.
  int Rate() const { return static_cast<int>(rate_); }
  // The frames of the next image, in image order.
  int FramesFor(int delay);

 private:
  bool planned_ = false;
  uint64_t rate_ = 2560;
  uint64_t elapsed_ = 0;  // hundredths of a second, up to and including the last image
  uint64_t shown_ = 0;    // frames given so far
};

}  // namespace movitra
