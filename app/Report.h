// The report for scripts (/R:FILE, or /R:- for standard output): JSON Lines,
// one compact object per line, UTF-8 with LF line ends, each line flushed
// as soon as it is written, so that a run that is killed leaves the lines of
// the files it finished. A report that cannot be written is said to once
// ("Error: cannot write FILE: REASON") and stops; the run goes on.
#pragma once

#include <cstdio>
#include <string>

namespace movitra {

class ConsoleReport;
struct ConvertResult;

class Report {
 public:
  explicit Report(ConsoleReport& console) : console_(console) {}
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Creates or truncates target ("-": standard output); nothing is
  // reported when that fails.
  void Open(const std::string& target);
  bool Active() const { return file_ != nullptr && error_ == 0; }
  // Whether the report could not be written.
  bool Failed() const { return error_ != 0; }

  void NotFound(const std::string& spec);
  void CannotSearch(const std::string& folder, const std::string& words);
  // A listed input's outcome; error: its error line's words after "Error: ",
  // "" when it was converted.
  void File(const std::string& input, const std::string& output, const ConvertResult& result,
            const std::string& error);
  struct Totals {
    int converted = 0, refused = 0, notWritten = 0, notFound = 0;
  };
  void Last(const Totals& totals, int exitCode);

 private:
  void Line(const std::string& json);
  void Fail(int error);

  ConsoleReport& console_;
  std::string target_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;  // opened here, so closed here
  int error_ = 0;
};

// text as a JSON string, quotes included. Bytes that are no UTF-8 are
// written as Python's surrogateescape gives them (\udcXX), so that
// os.fsencode gives the name back; on Windows a lone UTF-16 surrogate of a
// name is written as itself.
std::string JsonString(const std::string& text);

}  // namespace movitra
