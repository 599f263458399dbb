// What can be wrong with an input: one kind, the image it concerns and the
// numbers its wording needs, and the one table that words it. Two kinds
// refuse the input (no movie is made of what cannot be read or is no GIF);
// every other one leaves the movie of what came before it, and a warning.
#pragma once

#include <cstdint>
#include <string>

namespace movitra {

enum class ProblemKind {
  kNone,
  kCannotRead,          // refuses the input; error: the system's errno on opening or reading
  kNotAGif,             // refuses the input: its first three bytes are not "GIF"
  kCutOffInHeader,
  kCutOffInColorTable,
  kCutOffInExtension,
  kCutOffInImage,       // first: the image met last
  kTooManyImages,
  kRightOfScreen,       // first: its left edge, second: the screen's width
  kTallerThanScreen,    // first: its height, second: the screen's height
  kPixelBudget,         // first: the budget
  kScreenTooLarge,      // first, second: the screen's width and height
  kScreenPastBudget,    // first: the screen's pixels, second: the budget
  kDataEndsEarly,
  kNotCompressed,
  kOutOfMemory,
};

struct InputProblem {
  ProblemKind kind = ProblemKind::kNone;
  int image = 0;  // the image concerned, from 1; 0: the file as a whole
  uint64_t first = 0;
  uint64_t second = 0;
  int error = 0;
};

inline bool RefusesInput(ProblemKind kind) { return kind == ProblemKind::kCannotRead || kind == ProblemKind::kNotAGif; }

// "image 3: it is taller than the screen (height 11, screen height 10)": the
// words after "Warning: INPUT: ", or for a refusal after "Error: cannot
// convert INPUT: " ("not a GIF file", "Permission denied").
std::string DescribeProblem(const InputProblem& problem);

// What a file's conversion met: whether the input is refused, and else its
// first problem, for the warning. Its images may be finished out of order (a
// bitmap compressed on another thread fails late), so "first" is by place
// in the file: a problem of image k comes before whatever was met after
// image k was read.
class InputProblems {
 public:
  // imagesMet: the images read so far, which places a problem of the file as
  // a whole among those of its images.
  void Note(const InputProblem& problem, int imagesMet);
  bool Refused() const { return refusal_.kind != ProblemKind::kNone; }
  // Why the input is refused: kind kNone while it is not.
  const InputProblem& Refusal() const { return refusal_; }
  // Whether memory ran out anywhere, first problem or not.
  bool RanOutOfMemory() const { return outOfMemory_; }
  // DescribeProblem of the first problem, or "" without one; "" too for a
  // refused input, which has its error instead.
  std::string Warning() const;

 private:
  InputProblem first_;
  int order_ = 0;
  InputProblem refusal_;
  bool outOfMemory_ = false;
};

}  // namespace movitra
