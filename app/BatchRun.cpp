#include "app/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "app/CommandLine.h"
#include "app/FileSearch.h"
#include "app/JobRun.h"
#include "app/ConsoleReport.h"
#include "app/Report.h"
#include "app/StandardStreams.h"
#include "app/UsageText.h"
#include "app/WorkerPool.h"
#include "base/Limits.h"
#include "convert/Convert.h"
#include "frames/BitmapWorkers.h"
#include "platform/Console.h"
#include "platform/FileFind.h"
#include "platform/Framework.h"
#include "platform/System.h"

namespace movitra {

namespace {

using platform::Stream;

// On a terminal the lines that the batch ends with get a line end, so that
// the shell's prompt does not run into them; pipes and files get the bytes
// scripts have always read.
std::string LastLine(const std::string& text) {
  return platform::IsTerminal(Stream::kOut) ? text + "\n" : text;
}

// A first pattern that names nothing and resembles a switch ("-q"): the
// switch was likely meant.
void HintAtSwitch(ConsoleReport& console, const std::string& first) {
  const std::string meant = SuggestedSwitch(first);
  if (!meant.empty()) console.Err("movitrax: \"" + first + "\" names no file; did you mean " + meant + "?\n");
}

// A file named as it is, which is no GIF by its name: nothing is converted,
// which would otherwise pass without a word.
void HintAtName(ConsoleReport& console, const std::string& spec) {
  if (HasWildcards(spec) || IsGifName(spec) || platform::KindOf(spec) != platform::PathKind::kFile) return;
  console.Err("movitrax: \"" + spec + "\" was not converted: only names ending in gif are\n");
}

void PrintUsage(ConsoleReport& console, bool toStandardError) {
  const std::string text = std::string(kUsageText) + "\n";
  if (toStandardError) {
    console.Err(text);
  } else {
    console.Out(text);
  }
}

// Every pattern searched, in order; the GIF files they list, each once.
// Prints the hints, the folders that cannot be searched and, with
// notFoundLines, the not-found lines (whose line end waits for what
// follows); the report gets the specifications not found, then the folders
// that cannot be searched.
struct Listing {
  PathList files;
  bool anyMatched = false;
  int notFound = 0;
  bool searchFailed = false;  // a folder could not be listed
};

Listing ListFiles(const std::vector<std::string>& specs, bool subfolders, bool notFoundLines,
                  ConsoleReport& console, Report& report) {
  Listing listing;
  FileSearch search(subfolders, listing.files, console);
  std::vector<std::string> missing;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (!search.Search(specs[i])) {
      missing.push_back(specs[i]);
      if (notFoundLines) console.OutUnended("Sorry: file/s " + specs[i] + " not found.");
      if (i == 0) HintAtSwitch(console, specs[i]);
      continue;
    }
    listing.anyMatched = true;
    HintAtName(console, specs[i]);
  }
  for (const std::string& spec : missing) report.NotFound(spec);
  for (const FileSearch::Failure& failure : search.Failures()) report.CannotSearch(failure.folder, failure.words);
  listing.notFound = static_cast<int>(missing.size());
  listing.searchFailed = !search.Failures().empty();
  listing.files.RemoveRepeats();
  return listing;
}

// A batch over file patterns: 5 if a movie or the report could not be
// written, else 6 if an input could not be converted or a folder searched,
// else 3 if a pattern matched nothing, else 0. The report, on standard
// output, takes the place of the file, not-found and count lines.
int RunFiles(const CommandLine& line, ConsoleReport& console, Report& report) {
  const RunOptions& options = line.options;
  const bool linesForPeople = options.report != "-";
  const Listing listing = ListFiles(line.specs, options.subfolders, linesForPeople, console, report);
  JobTotals totals;
  if (listing.anyMatched) {
    totals = RunJobs(listing.files, options, linesForPeople && !options.quiet, console, report);
    if (linesForPeople) console.Out(LastLine(std::to_string(totals.converted) + " file/s converted."));
  }
  const auto code = [&] {
    if (totals.notWritten > 0 || report.Failed()) return 5;
    if (totals.refused > 0 || listing.searchFailed) return 6;
    return listing.notFound > 0 ? 3 : 0;
  };
  report.Last({totals.converted, totals.refused, totals.notWritten, listing.notFound}, code());
  return code();
}

// Everything after the framework's start-up.
int Run(int argc, char** argv, ConsoleReport& console) {
  if (argc <= 1) {
    console.Out(std::string(kUsageText) + "\n");
    platform::WaitForKeyAfterUsage();
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "/?") {
    console.Out(std::string(kUsageText) + "\n");
    return 0;
  }
  if (first == "--version") {
    console.Out("movitrax " MOVITRA_VERSION "\n");
    return 0;
  }
  CommandLine line;
  std::string bad;
  const ParseResult parsed = ParseCommandLine(argc, argv, line, bad);
  if (parsed != ParseResult::kRun) {
    // With "-" the movie's stream is standard output: the text goes beside it.
    PrintUsage(console, line.standardStreams);
    if (parsed == ParseResult::kBadSwitch) {
      const std::string meant = SuggestedSwitch(bad);
      console.Err("movitrax: \"" + bad + "\" is not a switch" + (meant.empty() ? "" : " (did you mean " + meant + "?)") +
                  "; the switches are " + SwitchList() + ", /O:DIR and /R:FILE\n");
    }
    return 4;
  }
  // Made once the arguments are known to be good, before the search.
  Report report(console);
  if (!line.options.report.empty()) report.Open(line.options.report);
  return line.standardStreams ? ConvertStandardStreams(line.options, console, report)
                              : RunFiles(line, console, report);
}

}  // namespace

int RunBatch(int argc, char** argv, const RunSettings& settings) {
  ConsoleReport console(settings.progressDelayMs);
  if (!platform::StartFramework()) {
    console.Err("Fatal Error: MFC initialization failed\n");
    return 1;
  }
  const int code = Run(argc, argv, console);
  // A console window made for this run alone would close before its
  // output could be read.
  if (platform::PausesAtExit(settings.pauseAtExit)) {
    console.Err("Press any key to close this window.\n");
    platform::WaitForKey();
  }
  return code;
}

}  // namespace movitra
