/*
 * Derives the frame rate from the delays, then hands out frames by rounding a running total rather
 * than each delay, so rounding errors do not pile up.
 */
#include "frames/FrameTiming.h"

#include <algorithm>
#include <numeric>

#include "base/Limits.h"

namespace movitra {

namespace {

constexpr uint64_t kHundredthsPerRateUnit = 25600;  // 100 hundredths x 256

// Delays of 0 and 1 hundredths are shown as 10 by browsers.
uint64_t EffectiveDelay(int delay) { return delay <= 1 ? 10 : static_cast<uint64_t>(delay); }

// a / b rounded, halves up.
uint64_t RoundedQuotient(uint64_t a, uint64_t b) { return (2 * a + b) / (2 * b); }

}  // namespace

void FrameTiming::Plan(const std::vector<int>& delays) {
  uint64_t g = 0;
  for (int delay : delays) g = std::gcd(g, EffectiveDelay(delay));
  // Without delays g stays 0, which would divide by zero below.
  if (g == 0) g = 10;
  rate_ = std::clamp(RoundedQuotient(kHundredthsPerRateUnit, g), limits::kMinFrameRate, limits::kMaxFrameRate);
  planned_ = true;
  elapsed_ = shown_ = 0;
}

int FrameTiming::FramesFor(int delay) {
  if (!planned_) return std::max(1, delay / 10);
  elapsed_ += EffectiveDelay(delay);
  // At 50 frames a second, delays 2, 3 and 3 add up to 2, 5 and 8, due 1, 3 and 4 frames: the
  // images get 1, 2 and 1.
  const uint64_t due = RoundedQuotient(elapsed_ * rate_, kHundredthsPerRateUnit);
  const uint64_t frames = due > shown_ ? due - shown_ : 1;
  shown_ += frames;
  return static_cast<int>(std::min(frames, limits::kMaxFramesPerImage));
}

}  // namespace movitra
