// What can be wrong with an input: one kind, the image it concerns and the
// numbers its wording needs, and the one table that words it. A problem
// never fails a conversion: the movie holds what came before it.
#pragma once

#include <cstdint>
#include <string>

enum class ProblemKind {
  kNone,
  kCannotRead,          // error: the system's errno
  kNotAGif,
  kCutOffInHeader,
  kCutOffInColorTable,
  kCutOffInExtension,
  kCutOffInImage,       // first: the image met last
  kTooManyImages,
  kRightOfScreen,       // first: its left edge, second: the screen's width
  kTallerThanScreen,    // first: its height, second: the screen's height
  kPixelBudget,
  kScreenTooLarge,      // first, second: the screen's width and height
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

// "image 3: it is taller than the screen (height 11, screen height 10)": the
// words after "Warning: INPUT: ".
std::string DescribeProblem(const InputProblem& problem);

// The first problem of a file. Its images may be finished out of order (a
// bitmap compressed on another thread fails late), so "first" is by place
// in the file: a problem of image k comes before whatever was met after
// image k was read.
class FirstProblem {
 public:
  // imagesMet: the images read so far, which places a problem of the file as
  // a whole among those of its images.
  void Note(const InputProblem& problem, int imagesMet);
  bool Any() const { return problem_.kind != ProblemKind::kNone; }
  // Whether memory ran out anywhere, first problem or not.
  bool RanOutOfMemory() const { return outOfMemory_; }
  const InputProblem& Problem() const { return problem_; }
  // DescribeProblem of it, or "" without one.
  std::string Text() const;

 private:
  InputProblem problem_;
  int order_ = 0;
  bool outOfMemory_ = false;
};
