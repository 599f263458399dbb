/*
 * Words the problems of an input and picks the one to report. Note sorts each problem as it comes:
 * a refusal is kept apart, while of the others the one earliest in the file stays, whatever order
 * they arrive in. Warning then words that one through DescribeProblem, unless a refusal has made
 * it moot. Nothing here locks, so callers on several threads must take turns.
 */
#include "base/InputProblem.h"

#include "base/Limits.h"
#include "platform/ErrorText.h"

namespace movitra {

namespace {

std::string Number(uint64_t value) { return std::to_string(value); }
std::string PowerOfTwo(int exponent) { return "2^" + std::to_string(exponent); }

std::string What(const InputProblem& p) {
  switch (p.kind) {
    case ProblemKind::kNone: return "";
    case ProblemKind::kCannotRead: return platform::ErrorText(p.error);
    case ProblemKind::kNotAGif: return "not a GIF file";
    case ProblemKind::kCutOffInHeader: return "the file is cut off in its header";
    case ProblemKind::kCutOffInColorTable: return "the file is cut off in its colour table";
    case ProblemKind::kCutOffInExtension: return "the file is cut off in an extension";
    case ProblemKind::kCutOffInImage: return "the file is cut off in image " + Number(p.first);
    case ProblemKind::kTooManyImages: return "more than " + Number(limits::kMaxImages) + " images";
    case ProblemKind::kRightOfScreen:
      return "it begins right of the screen (left " + Number(p.first) + ", screen width " + Number(p.second) + ")";
    case ProblemKind::kTallerThanScreen:
      return "it is taller than the screen (height " + Number(p.first) + ", screen height " + Number(p.second) + ")";
    // The default budget reads as "2^34"; a lowered one, say 1000, is written out in digits.
    case ProblemKind::kPixelBudget:
      return "the file's images cover more than " +
             (p.first == limits::kMaxFilePixels ? PowerOfTwo(limits::kMaxFilePixelsLog2) : Number(p.first)) + " pixels";
    case ProblemKind::kScreenTooLarge:
      return "its screen of " + Number(p.first) + " x " + Number(p.second) + " pixels is larger than " +
             PowerOfTwo(limits::kMaxScreenPixelsLog2) + " pixels";
    case ProblemKind::kScreenPastBudget:
      return "its screen of " + Number(p.first) + " pixels is larger than the " + Number(p.second) + " allowed";
    case ProblemKind::kDataEndsEarly: return "its data ends before all its pixels are placed";
    case ProblemKind::kNotCompressed: return "its bitmap could not be compressed";
    case ProblemKind::kOutOfMemory: return "not enough memory";
  }
  return "";
}

}  // namespace

std::string DescribeProblem(const InputProblem& problem) {
  const std::string what = What(problem);
  return problem.image > 0 ? "image " + std::to_string(problem.image) + ": " + what : what;
}

void InputProblems::Note(const InputProblem& problem, int imagesMet) {
  // Recorded before the returns below, so it holds even when another problem is the one reported.
  if (problem.kind == ProblemKind::kOutOfMemory) outOfMemory_ = true;
  if (RefusesInput(problem.kind)) {
    // The system's error says more than the bytes it left unread.
    if (!Refused() || (problem.kind == ProblemKind::kCannotRead && refusal_.kind == ProblemKind::kNotAGif)) {
      refusal_ = problem;
    }
    return;
  }
  // Problems of an image get even places and those of the whole file odd ones. After three images
  // a cut-off file gets 7, behind a problem of image 3 (6) and ahead of one of image 4 (8).
  const int order = problem.image > 0 ? 2 * problem.image : 2 * imagesMet + 1;
  // At equal places the problem noted first stays.
  if (first_.kind != ProblemKind::kNone && order >= order_) return;
  order_ = order;
  first_ = problem;
}

std::string InputProblems::Warning() const {
  // A refusal silences even a warning-level problem noted before it.
  return Refused() || first_.kind == ProblemKind::kNone ? "" : DescribeProblem(first_);
}

}  // namespace movitra
