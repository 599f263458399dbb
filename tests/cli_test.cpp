// Runs the built movitrax the way a user does and holds it to the exact bytes
// it prints, the exit codes and the files it leaves behind.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/GifBuilder.h"
#include "support/JsonLines.h"
#include "support/Process.h"
#include "support/SwfReader.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;

const std::string kUsage =
    "Movitra - GIF to SWF converter\n"
    "\n"
    "This application lets you convert your animated or static GIF files\n"
    "to SWF (shockwave format).\n"
    "\n"
    "Usage: movitrax [options] filespec... [options]\n"
    "       movitrax [options] - < in.gif > out.swf\n"
    "       movitrax --help | --version\n"
    "\n"
    "filespec: a GIF file, a pattern such as *.gif, or a folder (the GIFs in it)\n"
    "\n"
    "Where options:\n"
    "/C: optimize canvas size\n"
    "/B: border correction for bug in flash player\n"
    "/G: use GIF background\n"
    "/2: tag version 2.0\n"
    "/3: tag version 3.0\n"
    "/Q: quiet mode\n"
    "/T: keep the GIF's timing\n"
    "/L: keep the GIF's loop count\n"
    "/Z: make the SWF files as small as possible (slower)\n"
    "/S: also convert the GIF files in subfolders\n"
    "/O:DIR: write the SWF files into folder DIR\n"
    "/R:FILE: write a report line (JSON) for every file into FILE (- for standard output)\n"
    "\n"
    "Exit codes: 0 done, 2 no arguments, 3 a filespec matched nothing, 4 bad option,\n"
    "5 a movie or the report could not be written, 6 an input is not a GIF or cannot be read\n";

// What a GIF of no images (its signature alone, say) becomes: the 18x18
// pixel minimum canvas (360 twips, a 10-bit RECT), 10 frames a second, no
// frames, and nothing in the body but the End tag.
const Bytes kEmptyMovie = {0x46, 0x57, 0x53, 0x02, 0x14, 0x00, 0x00, 0x00, 0x50, 0x00,
                           0xB4, 0x00, 0x0B, 0x40, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00};

const std::vector<uint32_t> kColors = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
constexpr int kBackgroundIndex = 1;

// An 8x8 screen with a global table; `variant` moves and recolours the later
// frames so that different files give different movies.
Bytes Gif(int variant = 0, int frames = 2) {
  GifBuilder g;
  g.Header().Screen(8, 8, 2, kBackgroundIndex).ColorTable(kColors, 2);
  g.GraphicControl(0, 10, -1).Image(0, 0, 8, 8, Solid(8, 8, 0));
  for (int k = 1; k < frames; ++k) {
    std::vector<uint8_t> indices(16);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i + size_t(k) + size_t(variant)) % 4);
    g.GraphicControl(k % 3, 5 + k, k == 2 ? 3 : -1).Image((k + variant) % 5, (k * 2 + variant) % 5, 4, 4, indices);
  }
  return g.Trailer().Bytes();
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

std::string Listing(const std::string& dir, const std::string& input, const std::string& output) {
  return dir + "/" + input + " -> " + dir + "/" + output + "\n";
}

std::string Count(int n) { return std::to_string(n) + " file/s converted."; }

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string NotFound(const std::string& pattern) { return "Sorry: file/s " + pattern + " not found."; }

// meant: the switch it names as likely meant, if any.
std::string NotASwitch(const std::string& argument, const std::string& meant = "") {
  return "movitrax: \"" + argument + "\" is not a switch" + (meant.empty() ? "" : " (did you mean " + meant + "?)") +
         "; the switches are /C /B /G /2 /3 /T /L /Z /Q /S, /O:DIR and /R:FILE\n";
}

std::string Warning(const std::string& input, const std::string& what) {
  return "Warning: " + input + ": " + what + "\n";
}

::testing::AssertionResult IsMovie(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  SwfMovie movie;
  std::string error;
  if (!ParseSwf(bytes, movie, error) || !CheckMovie(movie, error)) {
    return ::testing::AssertionFailure() << path << ": " << error;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

// One "Error: cannot write" line per output, in order, each with some reason.
void ExpectWriteErrors(const std::string& err, const std::vector<std::string>& outputs) {
  const std::vector<std::string> lines = Split(err);
  ASSERT_EQ(lines.size(), outputs.size()) << err;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string prefix = "Error: cannot write " + outputs[i] + ": ";
    EXPECT_EQ(lines[i].compare(0, prefix.size(), prefix), 0) << lines[i];
    EXPECT_GT(lines[i].size(), prefix.size()) << "no reason given: " << lines[i];
    EXPECT_EQ(lines[i].find("<no line end>"), std::string::npos) << lines[i];
  }
}

class Cli : public ::testing::Test {
 protected:
  Cli() : root_(RealPath(tmp_.path())), work_(root_ + "/work"), spool_(root_ + "/spool") {
    EXPECT_EQ(mkdir(work_.c_str(), 0755), 0);
    EXPECT_EQ(mkdir(spool_.c_str(), 0755), 0);
  }

  // The spool goes to a private TMPDIR so that anything left in it shows.
  ProcessResult Run(const Args& args, const std::string& cwd = "", const std::string& tmpdir = "",
                    EnvOverrides env = {}) {
    Args argv = {MOVITRAX_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    env.emplace_back("TMPDIR", tmpdir.empty() ? spool_ : tmpdir);
    return RunProcess(argv, cwd.empty() ? work_ : cwd, env, 60);
  }

  // As an ordinary user when this one is root (who reads and writes
  // everything), so that permissions take effect.
  ProcessResult RunAsUser(const Args& args, const std::string& cwd = "") {
    if (geteuid() != 0) return Run(args, cwd);
    for (const std::string& dir : {root_, work_, spool_}) EXPECT_EQ(chmod(dir.c_str(), 0777), 0);
    Args argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", MOVITRAX_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, cwd.empty() ? work_ : cwd, {{"TMPDIR", spool_}}, 60);
  }

  std::string W(const std::string& name) const { return work_ + "/" + name; }
  void Put(const std::string& name, const Bytes& bytes) const { ASSERT_TRUE(WriteFile(W(name), bytes)); }

  void ExpectSpoolEmpty() const { EXPECT_EQ(ListDir(spool_), std::vector<std::string>{}); }

  void RemoveMovies() const {
    for (const std::string& name : ListDir(work_)) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".swf") == 0) RemoveTree(W(name));
    }
  }

  TempDir tmp_;
  const std::string root_, work_, spool_;
};

TEST_F(Cli, NoArgumentsPrintsUsageWithoutWaitingForAKey) {
  const ProcessResult r = Run({});
  ASSERT_FALSE(r.timedOut) << "waited for a key although stdin is not a terminal";
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ListDir(work_), std::vector<std::string>{});
}

TEST_F(Cli, SwitchesAreAcceptedInEitherCase) {
  struct Case {
    Args switches;
    bool quiet;
  };
  const Case cases[] = {
      {{"/Q"}, true},
      {{"/q"}, true},
      {{"/q", "/Q"}, true},
      {{"/c"}, false},
      {{"/b"}, false},
      {{"/g"}, false},
      {{"/2"}, false},
      {{"/3"}, false},
      {{"/C", "/B", "/G", "/2", "/3"}, false},
      {{"/c", "/b", "/g", "/3", "/2", "/q"}, true},
  };
  Put("a.gif", Gif());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.switches));
    Args args = {"a.gif"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, (c.quiet ? "" : Listing(work_, "a.gif", "a.swf")) + Count(1));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(IsMovie(W("a.swf")));
    RemoveMovies();
  }
  ExpectSpoolEmpty();
}

// A later argument shaped like a switch (it begins with "/" or "-", holds no
// further "/" and names nothing) that is none: the usage text, the switches
// named (and the one likely meant), exit 4, nothing searched.
TEST_F(Cli, AnyOtherSwitchGivesUsageBeforeSearching) {
  struct Case {
    Args switches;
    std::string bad, meant;
  };
  const Case rejected[] = {
      {{"-Q"}, "-Q", "/Q"},   {{"/QUIET"}, "/QUIET", ""}, {{"/Q "}, "/Q ", ""},  {{"/X"}, "/X", ""},
      {{"/4"}, "/4", ""},     {{"/Q", "/x"}, "/x", ""},   {{"/3", "-2"}, "-2", "/2"}, {{"-"}, "-", ""},
      {{"/O:"}, "/O:", ""},   {{"-o", "b.gif"}, "-o", ""}, {{"--t"}, "--t", "/T"}, {{"-l"}, "-l", "/L"},
  };
  Put("a.gif", Gif());
  // The pattern matches a GIF, or nothing at all: either way nothing is searched.
  for (const std::string pattern : {"*.gif", "missing.gif"}) {
    for (const Case& c : rejected) {
      Args args = {pattern};
      args.insert(args.end(), c.switches.begin(), c.switches.end());
      SCOPED_TRACE(::testing::PrintToString(args));
      const ProcessResult r = Run(args);
      EXPECT_EQ(r.exitCode, 4);
      EXPECT_EQ(r.out, kUsage);
      EXPECT_EQ(r.err, NotASwitch(c.bad, c.meant));
      EXPECT_EQ(ListDir(work_), std::vector<std::string>{"a.gif"});
    }
  }
  ExpectSpoolEmpty();
}

// Options may come first, where xargs and habit put them: leading switches
// and /O:DIR that name no file are options, and the first other argument is
// the first file pattern. Options alone are the usage text; an unknown
// leading one is a pattern, hinted at when it resembles a switch.
TEST_F(Cli, OptionsMayComeFirst) {
  Put("a.gif", Gif(1));
  Put("b.gif", Gif(2));
  const std::string both = Listing(work_, "a.gif", "a.swf") + Listing(work_, "b.gif", "b.swf");
  struct Case {
    Args args;
    int exitCode;
    std::string out, err;
    std::vector<std::string> movies;  // in the work folder, or under out/
  };
  const std::vector<Case> cases = {
      {{"/Q", "a.gif", "b.gif"}, 0, Count(2), "", {"a.swf", "b.swf"}},
      {{"/q", "/c", "/T", "*.gif", "/3"}, 0, Count(2), "", {"a.swf", "b.swf"}},
      {{"/O:out", "/Q", "a.gif"}, 0, Count(1), "", {"out/a.swf"}},
      {{"/O:elsewhere", "a.gif", "/o:out"}, 0, W("a.gif") + " -> " + W("out/a.swf") + "\n" + Count(1), "",
       {"out/a.swf"}},
      {{"/Q"}, 4, kUsage, "", {}},
      {{"/Q", "/O:out"}, 4, kUsage, "", {}},
      {{"-q", "*.gif"}, 3, NotFound("-q") + "\n" + both + Count(2), "movitrax: \"-q\" names no file; did you mean /Q?\n",
       {"a.swf", "b.swf"}},
      {{"/X", "a.gif", "/Q"}, 3, NotFound("/X") + "\n" + Count(1), "", {"a.swf"}},
      {{"/O:", "a.gif", "/Q"}, 3, NotFound("/O:") + "\n" + Count(1), "", {"a.swf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const std::string& movie : c.movies) EXPECT_TRUE(IsMovie(W(movie))) << movie;
    RemoveMovies();
    RemoveTree(W("out"));
  }
  // As xargs hands them on.
  const ProcessResult r = RunProcess(
      {"/bin/sh", "-c", "find . -name '*.gif' -print0 | sort -z | xargs -0r " + std::string(MOVITRAX_PATH) + " /Q"}, work_,
      {{"TMPDIR", spool_}}, 60);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Count(2));
  EXPECT_EQ(r.err, "");
  ExpectSpoolEmpty();
}

// A file named as it is, whose name does not end in gif, is said to be left
// out, whatever /Q says; a pattern that lists such files is not.
TEST_F(Cli, NamedFileThatIsNoGifByNameIsSaidToBeLeftOut) {
  Put("a.gif", Gif(1));
  Put("notes.txt", {'x'});
  const std::string left = "movitrax: \"notes.txt\" was not converted: only names ending in gif are\n";
  struct Case {
    Args args;
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{"notes.txt"}, 0, Count(0), left},
      {{"notes.txt", "a.gif", "/Q"}, 0, Count(1), left},
      {{"/Q", "notes.txt"}, 0, Count(0), left},
      {{"*.txt"}, 0, Count(0), ""},
      {{"notes.tx?"}, 0, Count(0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    RemoveMovies();
  }
}

// The switches that the program's own message lists are those the usage
// text, the README (its message and its table) and the man page (its
// message and its options) name: none of them can fall behind the table.
TEST_F(Cli, DocumentsNameEverySwitchOfTheTable) {
  const ProcessResult r = Run({"a.gif", "/X"});
  const std::string lead = "the switches are ", tail = ", /O:DIR and /R:FILE";
  const size_t from = r.err.find(lead), to = r.err.find(tail);
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << r.err;
  const std::string list = r.err.substr(from + lead.size(), to - from - lead.size());
  std::vector<std::string> switches;
  std::istringstream words(list);
  for (std::string word; words >> word;) switches.push_back(word);
  ASSERT_GE(switches.size(), 8u) << list;
  // Lines joined and spaces folded, so that a wrapped sentence is found.
  const auto folded = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n' || c == ' ') {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
    return out;
  };
  const auto text = [](const std::string& path) {
    const Bytes bytes = ReadFile(std::string(MOVITRA_SOURCE_DIR) + "/" + path);
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string readme = text("README.md"), manual = text("docs/movitrax.1.in");
  EXPECT_NE(folded(readme).find(lead + list + tail), std::string::npos) << "README.md";
  EXPECT_NE(folded(manual).find(lead + list + tail), std::string::npos) << "docs/movitrax.1.in";
  const std::string usage = Run({"--help"}).out;
  for (const std::string& name : switches) {
    EXPECT_NE(usage.find("\n" + name + ":"), std::string::npos) << name << " in the usage text";
    EXPECT_NE(readme.find("| `" + name + "` |"), std::string::npos) << name << " in the README's table";
    EXPECT_NE(manual.find(".TP\n.B " + name + "\n"), std::string::npos) << name << " in the man page's options";
  }
}

TEST_F(Cli, NothingMatchingQuotesThePatternVerbatim) {
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(W("sub/a.gif"), Gif()));
  Put(".h.gif", Gif());
  const std::string patterns[] = {
      "nothing.gif", "*.png",
      "*.gif",      // only a hidden one, which * does not match
      "?h.gif",     // nor does ?
      "su*/a.gif",  // wildcards in the directory part are literal
      "s?b/a.gif",   "missing/*.gif", "./nothing/../*.GIF",
      "%s%d%n.gif",  // printed as text, never as a format
  };
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    const ProcessResult r = Run({pattern});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, NotFound(pattern));
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(ListDir(work_), (std::vector<std::string>{".h.gif", "sub"}));
  EXPECT_EQ(ListDir(W("sub")), std::vector<std::string>{"a.gif"});
}

TEST_F(Cli, MatchesAreRegularFilesInByteOrder) {
  for (const std::string name : {"b.gif", "a.gif", "_.gif", "ab.gif", "B.gif", ".hidden.gif"}) Put(name, Gif());
  Put("notes.txt", Bytes{'h', 'i'});
  ASSERT_EQ(mkdir(W("x.gif").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(W("x.gif/inside.gif"), Gif()));
  struct Case {
    std::string pattern;
    std::vector<std::string> converted;  // base names, in the order expected
  };
  const Case cases[] = {
      {"*", {"B", "_", "a", "ab", "b"}},
      {"*.gif", {"B", "_", "a", "ab", "b"}},
      {"?.gif", {"B", "_", "a", "b"}},
      {"[ab].gif", {"a", "b"}},
      {"[!ab]*.gif", {"B", "_"}},  // a bracket does not match the leading dot either
      {"a*", {"a", "ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const ProcessResult r = Run({c.pattern});
    std::string expected;
    std::set<std::string> movies;
    for (const std::string& base : c.converted) {
      expected += Listing(work_, base + ".gif", base + ".swf");
      movies.insert(base + ".swf");
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected + Count(int(c.converted.size())));
    EXPECT_EQ(r.err, "");
    std::set<std::string> found;
    for (const std::string& name : ListDir(work_)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".swf") found.insert(name);
    }
    EXPECT_EQ(found, movies);
    for (const std::string& movie : movies) EXPECT_TRUE(IsMovie(W(movie)));
    EXPECT_EQ(ListDir(W("x.gif")), std::vector<std::string>{"inside.gif"});
    RemoveMovies();
  }
  ExpectSpoolEmpty();
}

TEST_F(Cli, ReportedPathsAreAbsoluteAndFolded) {
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(W("sub/a.gif"), Gif()));
  struct Case {
    std::string cwd;
    std::string pattern;
  };
  const Case cases[] = {
      {work_, "sub/a.gif"},
      {work_, "./sub//a.gif"},
      {work_, "sub/../sub/./a.gif"},
      {work_, "sub/*.gif"},
      {work_, work_ + "//sub///./a.gif"},
      {W("sub"), "a.gif"},
      {W("sub"), "../sub/a.gif"},
      {W("sub"), "./*"},
      {"/", work_.substr(1) + "/sub/a.gif"},
  };
  const std::string expected = Listing(W("sub"), "a.gif", "a.swf") + Count(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd + " : " + c.pattern);
    const ProcessResult r = Run({c.pattern}, c.cwd);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(IsMovie(W("sub/a.swf")));
    ASSERT_TRUE(RemoveTree(W("sub/a.swf")));
  }
}

// After a symbolic link, ".." leads to the link target's parent: the file
// converted is the one the search found there, never a namesake beside the
// link. Links named after the last ".." keep their names.
TEST_F(Cli, ParentStepAfterASymlinkNamesTheFolderSearched) {
  ASSERT_EQ(mkdir(W("real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(W("real/inner").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real/inner", W("lnk").c_str()), 0);
  Put("real/a.gif", Gif(1));
  Put("a.gif", Gif(2));
  Put("real/inner/x.gif", Gif(3));

  ProcessResult r = Run({"lnk/../*.gif"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Listing(W("real"), "a.gif", "a.swf") + Count(1));
  EXPECT_TRUE(IsMovie(W("real/a.swf")));
  EXPECT_FALSE(FileExists(W("a.swf")));

  r = Run({"real/../lnk/*.gif"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Listing(W("lnk"), "x.gif", "x.swf") + Count(1));
  EXPECT_TRUE(IsMovie(W("real/inner/x.swf")));
}

TEST_F(Cli, OnlyNamesEndingInGifAreConvertedAndCounted) {
  // input -> output; an empty output means left alone.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Anim.GIF", "Anim.swf"},       {"a.gif.bak", ""},  {"a.jpg", ""},    {"gif", "swf"}, {"if", ""},
      {"picture.Gif", "picture.swf"}, {"v.gIf", "v.swf"}, {"xgif", "xswf"}, {"zz.gi", ""},
  };
  for (const auto& n : names) Put(n.first, Gif());
  std::string listing;
  std::set<std::string> after;
  int converted = 0;
  for (const auto& n : names) {  // already in byte order
    after.insert(n.first);
    if (n.second.empty()) continue;
    listing += Listing(work_, n.first, n.second);
    after.insert(n.second);
    ++converted;
  }
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "/Q" : "loud");
    const ProcessResult r = quiet ? Run({"*", "/Q"}) : Run({"*"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, (quiet ? "" : listing) + Count(converted));
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> listed = ListDir(work_);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), after);
    for (const auto& n : names) {
      if (!n.second.empty()) {
        EXPECT_TRUE(IsMovie(W(n.second)));
      }
    }
    RemoveMovies();
    // Case-preserving outputs like "xswf" are not caught by RemoveMovies.
    RemoveTree(W("xswf"));
    RemoveTree(W("swf"));
  }
  ExpectSpoolEmpty();
}

TEST_F(Cli, LineBreaksInNamesAreKept) {
  for (const std::string name : {"a\nb.gif", "c\rd.gif", "e.gif\n"}) Put(name, Gif());
  const ProcessResult r = Run({"*"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Listing(work_, "a\nb.gif", "a\nb.swf") + Listing(work_, "c\rd.gif", "c\rd.swf") + Count(2));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(IsMovie(W("a\nb.swf")));
  EXPECT_TRUE(IsMovie(W("c\rd.swf")));
  EXPECT_EQ(ListDir(work_), (std::vector<std::string>{"a\nb.gif", "a\nb.swf", "c\rd.gif", "c\rd.swf", "e.gif\n"}));
  ExpectSpoolEmpty();
}

// An input that cannot be read or does not begin with "GIF" is refused: its
// line, then its error (which /Q does not silence), no movie (an earlier one
// of its name stays), not counted, exit 6. What begins with "GIF" and is
// cut off or damaged later still gives the movie of what was read.
TEST_F(Cli, InputsThatAreNoGifOrCannotBeReadAreRefused) {
  Bytes cut = Gif(1, 3);
  cut.resize(cut.size() - 20);
  Bytes lower = Gif();
  lower[0] = 'g', lower[1] = 'i', lower[2] = 'f';
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;  // the refusal's reason, "" when a movie is written
    std::string warning;
    EnvOverrides env;
    Args switches;
    bool asNobody = false;  // run with the rights of an ordinary user
  };
  const EnvOverrides failAfter12 = {{"LD_PRELOAD", MOVITRA_FAILING_READS}, {"MOVITRA_FAIL_READS_OF", "/x.gif"},
                                    {"MOVITRA_FAIL_READS_AFTER", "12"}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  const EnvOverrides failInSecondBlock = {{"LD_PRELOAD", MOVITRA_FAILING_READS}, {"MOVITRA_FAIL_READS_OF", "/x.gif"},
                                          {"MOVITRA_FAIL_READS_AFTER", "65536"},
                                          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  Bytes large = Gif(2, 3);  // past the reader's first 64 KiB
  large.pop_back();
  while (large.size() < 70000) large.insert(large.end(), {0x21, 0xFE, 3, 'a', 'b', 'c', 0});
  large.push_back(0x3B);
  std::vector<Case> cases = {
      {"empty", {}, "not a GIF file", "", {}, {}},
      {"one byte", {'G'}, "not a GIF file", "", {}, {}},
      {"two bytes", {'G', 'I'}, "not a GIF file", "", {}, {}},
      {"lower case", lower, "not a GIF file", "", {}, {}},
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', '\n'}, "not a GIF file", "", {}, {}},
      {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, "not a GIF file", "", {}, {}},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, "not a GIF file", "", {}, {}},
      {"the signature alone", {'G', 'I', 'F'}, "", "the file is cut off in its header", {}, {}},
      {"cut off", cut, "", "the file is cut off in image 3", {}, {}},
      {"read error after the signature", Gif(), "Input/output error", "", failAfter12, {}},
      {"read error after the first block", large, "Input/output error", "", failInSecondBlock, {}},
      {"read error in the timing pass", Gif(), "Input/output error", "", failAfter12, {"/T"}},
      {"unreadable", Gif(), "Permission denied", "", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if MOVITRA_THREAD_SANITIZER
    // Its runtime, linked into the program, answers read() before any
    // preloaded library could.
    if (!c.env.empty()) continue;
#endif
    RemoveTree(W("x.gif"));
    Put("x.gif", c.bytes);
    Put("x.swf", {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    Args args = {"x.gif"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ProcessResult r;
    if (c.asNobody) {
      // Root reads every file: an ordinary user meets the permissions.
      ASSERT_EQ(chmod(W("x.gif").c_str(), 0), 0);
      for (const std::string& dir : {root_, work_, spool_}) ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
      Args argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", MOVITRAX_PATH};
      argv.insert(argv.end(), args.begin(), args.end());
      r = geteuid() == 0 ? RunProcess(argv, work_, {{"TMPDIR", spool_}}, 60) : Run(args);
    } else {
      r = Run(args, "", "", c.env);
    }
    const bool refused = !c.error.empty();
    EXPECT_EQ(r.exitCode, refused ? 6 : 0);
    EXPECT_EQ(r.out, Listing(work_, "x.gif", "x.swf") + Count(refused ? 0 : 1));
    EXPECT_EQ(r.err, refused ? "Error: cannot convert " + W("x.gif") + ": " + c.error + "\n"
                             : Warning(W("x.gif"), c.warning));
    if (refused) {
      EXPECT_EQ(ReadFile(W("x.swf")), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'})) << "the earlier movie stays";
    } else {
      EXPECT_TRUE(IsMovie(W("x.swf")));
    }
    EXPECT_EQ(ListDir(work_), (std::vector<std::string>{"x.gif", "x.swf"}));
    ExpectSpoolEmpty();
  }
  EXPECT_EQ(Run({"x.gif"}).exitCode, 0) << "the last case's file, readable again";
  // The signature alone is an empty GIF: the empty movie.
  Put("x.gif", {'G', 'I', 'F'});
  ASSERT_EQ(Run({"x.gif", "/Q"}).exitCode, 0);
  EXPECT_EQ(ReadFile(W("x.swf")), kEmptyMovie);
  // Errors are not warnings: /Q keeps them.
  Put("x.gif", {'P', 'K', 3, 4});
  const ProcessResult quiet = Run({"x.gif", "/Q"});
  EXPECT_EQ(quiet.exitCode, 6);
  EXPECT_EQ(quiet.out, Count(0));
  EXPECT_EQ(quiet.err, "Error: cannot convert " + W("x.gif") + ": not a GIF file\n");
}

// One movie path is written once in a run: an input whose movie would take
// the path of a movie this run wrote is not converted (its line, then the
// error naming the earlier input, exit 5), decided before it is read and
// alike with any threads. An earlier namesake whose movie was not written
// leaves the path free; a path listed twice is one input; an older movie is
// replaced.
TEST_F(Cli, OneMoviePathIsWrittenOnceInARun) {
  Put("x.gif", Gif(1));
  Put("x.GIF", Gif(2));
  for (const char* folder : {"a", "b", "c"}) ASSERT_EQ(mkdir(W(folder).c_str(), 0755), 0);
  Put("a/y.gif", Gif(3));
  Put("b/y.gif", Gif(4));
  Put("c/y.GIF", Gif(5));
  Put("z.GIF", {'P', 'K', 3, 4});
  Put("z.gif", Gif(6));
  Put("w.GIF", Gif(7));
  Put("w.gif", Gif(8));
  Put("v.gif", Gif(9));
  const auto holds = [this](const std::string& output, const std::string& earlier) {
    return "Error: cannot write " + W(output) + ": it holds the movie of " + W(earlier) + ", written earlier in this run\n";
  };
  struct Case {
    const char* name;
    Args args;
    int exitCode;
    std::string out, err;
    std::vector<std::pair<std::string, Bytes>> movies;  // path, the GIF it is the movie of
  };
  const std::vector<Case> cases = {
      {"namesakes by case", {"x.*"}, 5, Listing(work_, "x.GIF", "x.swf") + Listing(work_, "x.gif", "x.swf") + Count(1),
       holds("x.swf", "x.GIF"), {{"x.swf", Gif(2)}}},
      {"namesakes of three folders into one",
       {"a/y.gif", "b/y.gif", "c/y.GIF", "/O:out"},
       5,
       W("a/y.gif") + " -> " + W("out/y.swf") + "\n" + W("b/y.gif") + " -> " + W("out/y.swf") + "\n" + W("c/y.GIF") +
           " -> " + W("out/y.swf") + "\n" + Count(1),
       holds("out/y.swf", "a/y.gif") + holds("out/y.swf", "a/y.gif"),
       {{"out/y.swf", Gif(3)}}},
      {"a refused namesake first", {"z.*"}, 6, Listing(work_, "z.GIF", "z.swf") + Listing(work_, "z.gif", "z.swf") + Count(1),
       "Error: cannot convert " + W("z.GIF") + ": not a GIF file\n", {{"z.swf", Gif(6)}}},
      {"a path listed twice", {"x.gif", "x.gif", "./x.gif"}, 0, Listing(work_, "x.gif", "x.swf") + Count(1), "",
       {{"x.swf", Gif(1)}}},
      {"a movie of an earlier run", {"v.gif"}, 0, Listing(work_, "v.gif", "v.swf") + Count(1), "", {{"v.swf", Gif(9)}}},
  };
  for (const std::string threads : {"1", "4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + threads + " threads");
      Put("v.swf", {'o', 'l', 'd'});
      const ProcessResult r = Run(c.args, "", "", {{"MOVITRA_THREADS", threads}});
      EXPECT_EQ(r.exitCode, c.exitCode);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      for (const auto& [path, gif] : c.movies) {
        Put("alone.gif", gif);
        ASSERT_EQ(Run({"alone.gif"}).exitCode, 0);
        EXPECT_EQ(ReadFile(W(path)), ReadFile(W("alone.swf"))) << path;
      }
      RemoveMovies();
      RemoveTree(W("out"));
    }
    // Both write failures are told as such: the first leaves the path free.
    ASSERT_EQ(mkdir(W("w.swf").c_str(), 0755), 0);
    const ProcessResult r = Run({"w.*"}, "", "", {{"MOVITRA_THREADS", threads}});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.err, "Error: cannot write " + W("w.swf") + ": Is a directory\nError: cannot write " + W("w.swf") +
                         ": Is a directory\n");
    RemoveTree(W("w.swf"));
  }
  ExpectSpoolEmpty();
}

TEST_F(Cli, MovieReplacesTheTargetWholeAndLeavesNothingBehind) {
  Put("a.gif", Gif());
  Put("b.gif", Gif(1, 3));
  // Rewriting a.swf in place would show through a second link to it.
  Put("a.swf", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(link(W("a.swf").c_str(), W("keep").c_str()), 0);
  const ProcessResult r = Run({"*.gif"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Listing(work_, "a.gif", "a.swf") + Listing(work_, "b.gif", "b.swf") + Count(2));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(IsMovie(W("a.swf")));
  EXPECT_TRUE(IsMovie(W("b.swf")));
  EXPECT_EQ(ReadFile(W("keep")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif", "b.swf", "keep"}));
  ExpectSpoolEmpty();
}

TEST_F(Cli, OutputThatIsADirectoryFailsThatFileOnly) {
  for (const std::string name : {"a.gif", "b.gif", "c.gif"}) Put(name, Gif());
  ASSERT_EQ(mkdir(W("b.swf").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(W("b.swf/inside"), std::string("kept")));
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "/Q" : "loud");
    const ProcessResult r = quiet ? Run({"*.gif", "/q"}) : Run({"*.gif"});
    EXPECT_EQ(r.exitCode, 5);
    const std::string listing =
        quiet ? ""
              : Listing(work_, "a.gif", "a.swf") + Listing(work_, "b.gif", "b.swf") + Listing(work_, "c.gif", "c.swf");
    EXPECT_EQ(r.out, listing + Count(2));
    ExpectWriteErrors(r.err, {W("b.swf")});
    EXPECT_TRUE(IsMovie(W("a.swf")));
    EXPECT_TRUE(IsMovie(W("c.swf")));
    EXPECT_EQ(ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif", "b.swf", "c.gif", "c.swf"}));
    EXPECT_EQ(ListDir(W("b.swf")), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadFile(W("b.swf/inside")), (Bytes{'k', 'e', 'p', 't'}));
    ASSERT_TRUE(RemoveTree(W("a.swf")));
    ASSERT_TRUE(RemoveTree(W("c.swf")));
  }
  ExpectSpoolEmpty();
}

// Movies whose bodies pass the 64 KiB held in memory need the spool's file:
// without one they fail, each on its own, and smaller ones are written.
TEST_F(Cli, SpoolThatCannotBeCreatedFailsTheLargerMovies) {
  GifBuilder big;
  big.Header().Screen(2, 2, 1).ColorTable({0x000000, 0xFFFFFF}, 1);
  for (int i = 0; i < 6; ++i) big.GraphicControl(0, 65535, -1).Image(0, 0, 2, 2, {0, 1, 1, 0});
  Put("a.gif", big.Trailer().Bytes());
  Put("b.gif", Gif(2));
  Put("c.gif", big.Bytes());
  Put("a.swf", Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'});
  const ProcessResult r = Run({"*.gif"}, work_, root_ + "/missing");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.out, Listing(work_, "a.gif", "a.swf") + Listing(work_, "b.gif", "b.swf") +
                       Listing(work_, "c.gif", "c.swf") + Count(1));
  ExpectWriteErrors(r.err, {W("a.swf"), W("c.swf")});
  EXPECT_EQ(ReadFile(W("a.swf")), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  EXPECT_TRUE(IsMovie(W("b.swf")));
  EXPECT_EQ(ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif", "b.swf", "c.gif"}));
  EXPECT_FALSE(FileExists(root_ + "/missing"));
}

TEST_F(Cli, ReadOnlyDirectoryFailsWithoutTouchingEarlierMovies) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a 0555 directory";
  Put("a.gif", Gif());
  Put("b.gif", Gif(1));
  Put("a.swf", Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'});
  ASSERT_EQ(chmod(work_.c_str(), 0555), 0);
  const ProcessResult r = Run({"*.gif"});
  chmod(work_.c_str(), 0755);
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.out, Listing(work_, "a.gif", "a.swf") + Listing(work_, "b.gif", "b.swf") + Count(0));
  ExpectWriteErrors(r.err, {W("a.swf"), W("b.swf")});
  EXPECT_EQ(ReadFile(W("a.swf")), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  EXPECT_EQ(ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif"}));
  ExpectSpoolEmpty();
}

TEST_F(Cli, ConcurrentRunsWriteTheSameMoviesAsOne) {
  constexpr int kFiles = 20;
  constexpr int kRuns = 4;
  std::vector<std::string> gifs;
  std::string listing;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d", i);
    gifs.push_back(std::string(name) + ".gif");
    Put(gifs.back(), Gif(i, 2 + i % 4));
    listing += Listing(work_, gifs.back(), std::string(name) + ".swf");
  }
  const ProcessResult single = Run({"*"});
  ASSERT_EQ(single.exitCode, 0);
  ASSERT_EQ(single.out, listing + Count(kFiles));
  std::vector<Bytes> reference;
  for (const std::string& gif : gifs) {
    reference.push_back(ReadFile(W(gif.substr(0, 3) + ".swf")));
    ASSERT_TRUE(IsMovie(W(gif.substr(0, 3) + ".swf")));
  }
  RemoveMovies();

  std::vector<pid_t> pids;
  for (int k = 0; k < kRuns; ++k) {
    const std::string base = root_ + "/run" + std::to_string(k);
    pids.push_back(StartProcess({MOVITRAX_PATH, "*"}, work_, base + ".out", base + ".err", {{"TMPDIR", spool_}}));
    ASSERT_GT(pids.back(), 0);
  }
  for (int k = 0; k < kRuns; ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    const std::string base = root_ + "/run" + std::to_string(k);
    EXPECT_EQ(WaitProcess(pids[size_t(k)]), 0);
    const Bytes out = ReadFile(base + ".out");
    EXPECT_EQ(std::string(out.begin(), out.end()), listing + Count(kFiles));
    EXPECT_EQ(ReadFile(base + ".err"), Bytes{});
  }
  std::vector<std::string> expectedNames = gifs;
  for (size_t i = 0; i < gifs.size(); ++i) {
    EXPECT_EQ(ReadFile(W(gifs[i].substr(0, 3) + ".swf")), reference[i]) << gifs[i];
    expectedNames.push_back(gifs[i].substr(0, 3) + ".swf");
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(ListDir(work_), expectedNames);
  ExpectSpoolEmpty();
}

// Any number of threads gives what one gives: the console output, byte for
// byte and in the same interleaving of its two streams, the exit code and
// every movie, for a batch of good, damaged, foreign and unwritable files,
// two of which write the same movie (the later one wins).
TEST_F(Cli, EveryThreadCountGivesTheOutputOfOne) {
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.gif", i);
    Put(name, Gif(i, 2 + i % 5));
  }
  Bytes damaged = Gif(3, 4);
  damaged.resize(damaged.size() / 2);
  Put("damaged.gif", damaged);
  Put("foreign.gif", Bytes{'P', 'K', 3, 4});
  Put("same.gif", Gif(5));
  Put("same.GIF", Gif(6));
  Put("blocked.gif", Gif(7));
  ASSERT_EQ(mkdir(W("blocked.swf").c_str(), 0755), 0);
  if (geteuid() != 0) {
    Put("locked.gif", Gif(8));
    ASSERT_EQ(chmod(W("locked.gif").c_str(), 0), 0);
  }
  // Both streams into one pipe shows their interleaving.
  auto run = [this](const std::string& threads) {
    return RunProcess({"/bin/sh", "-c", std::string(MOVITRAX_PATH) + " '*' /B 2>&1"}, work_,
                      {{"TMPDIR", spool_}, {"MOVITRA_THREADS", threads}}, 60);
  };
  const ProcessResult one = run("1");
  EXPECT_EQ(one.exitCode, 5);
  EXPECT_NE(one.out.find("blocked.swf\nError: cannot write " + W("blocked.swf")), std::string::npos) << one.out;
  std::vector<std::pair<std::string, Bytes>> movies;
  for (const std::string& name : ListDir(work_)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".swf") == 0 && name != "blocked.swf") {
      movies.emplace_back(name, ReadFile(W(name)));
    }
  }
  ASSERT_EQ(movies.size(), 14u) << "foreign.gif and locked.gif give none";
  // same.GIF comes first in byte order: its movie stands, and same.gif is
  // not converted.
  EXPECT_NE(one.out.find("same.gif -> " + W("same.swf") + "\nError: cannot write " + W("same.swf") +
                         ": it holds the movie of " + W("same.GIF") + ", written earlier in this run\n"),
            std::string::npos)
      << one.out;
  ASSERT_EQ(mkdir(W("alone").c_str(), 0755), 0);
  Put("alone/same.GIF", Gif(6));
  ASSERT_EQ(Run({"alone/same.GIF", "/B"}).exitCode, 0);
  EXPECT_EQ(ReadFile(W("same.swf")), ReadFile(W("alone/same.swf"))) << "the first of the two namesakes";
  ASSERT_TRUE(RemoveTree(W("alone")));
  for (const std::string threads : {"2", "3", "16"}) {
    SCOPED_TRACE(threads + " threads");
    RemoveMovies();
    ASSERT_EQ(mkdir(W("blocked.swf").c_str(), 0755), 0);
    const ProcessResult many = run(threads);
    EXPECT_EQ(many.exitCode, one.exitCode);
    EXPECT_EQ(many.out, one.out);
    for (const auto& [name, bytes] : movies) EXPECT_EQ(ReadFile(W(name)), bytes) << name;
  }
  // Without the unwritable output and the namesake the refused inputs
  // decide the exit code, and with only good files it is 0.
  ASSERT_TRUE(RemoveTree(W("blocked.swf")));
  EXPECT_EQ(run("4").exitCode, 5) << "the namesake";
  ASSERT_TRUE(RemoveTree(W("same.gif")));
  EXPECT_EQ(run("4").exitCode, 6);
  ASSERT_TRUE(RemoveTree(W("foreign.gif")));
  if (geteuid() != 0) {
    ASSERT_TRUE(RemoveTree(W("locked.gif")));
  }
  EXPECT_EQ(run("4").exitCode, 0);
  ExpectSpoolEmpty();
}

TEST_F(Cli, ThreadSettingThatIsNoCountIsIgnoredWithAWarning) {
  Put("a.gif", Gif());
  for (const std::string setting : {"0", "1025", "two", "3x", "-4", ""}) {
    SCOPED_TRACE("MOVITRA_THREADS=" + setting);
    const ProcessResult r = Run({"a.gif", "/Q"}, "", "", {{"MOVITRA_THREADS", setting}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Count(1));
    EXPECT_EQ(r.err.rfind("movitrax: MOVITRA_THREADS=\"" + setting + "\" is not a whole number from 1 to 1024", 0), 0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Help and the version come before anything else, whatever follows.
TEST_F(Cli, HelpAndVersion) {
  const std::vector<Args> help = {{"--help"}, {"-h"}, {"/?"}, {"--help", "/X"}, {"-h", "*.gif", "/Q"}};
  for (const Args& args : help) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("movitrax ") + MOVITRA_VERSION + "\n");
  // Only as the first argument, and only as written.
  for (const std::string pattern : {"--HELP", "-H", "--Version"}) {
    const ProcessResult r = Run({pattern});
    EXPECT_EQ(r.exitCode, 3) << pattern;
    EXPECT_EQ(r.out, NotFound(pattern));
  }
  const ProcessResult late = Run({"a.gif", "--help"});
  EXPECT_EQ(late.exitCode, 4);
}

// A folder named as it is stands for the files in it (those whose names
// begin with a dot passed over), and counts as found even when none of them
// is a GIF; with /S every folder below too (but hidden ones and links to
// folders), each folder's entries in byte order, a subfolder's at its place;
// with /O: the tree is mirrored. A pattern's or a plain name's last
// component is matched in its folder and, with /S, in every one below.
TEST_F(Cli, FoldersAndSubfolders) {
  for (const char* folder : {"pics", "pics/sub", "pics/sub/deeper", "pics/.hidden", "pics/d.gif", "other", "empty",
                             "one", "one/sub", "two", "two/sub"}) {
    ASSERT_EQ(mkdir(W(folder).c_str(), 0755), 0);
  }
  int variant = 0;
  for (const char* gif : {"pics/a.gif", "pics/.h.gif", "pics/sub/b.gif", "pics/sub/deeper/c.gif", "pics/.hidden/x.gif",
                          "pics/d.gif/in.gif", "other/o.gif", "one/sub/k.gif", "two/sub/k.gif"}) {
    Put(gif, Gif(variant++));
  }
  Put("pics/notes.txt", {'x'});
  ASSERT_EQ(symlink("../other", W("pics/link").c_str()), 0);
  ASSERT_EQ(symlink("../other/o.gif", W("pics/l.gif").c_str()), 0);
  const auto lines = [this](const std::vector<std::string>& inputs, const std::string& into = "") {
    std::string text;
    for (const std::string& input : inputs) {
      const std::string output = input.substr(0, input.size() - 3) + "swf";
      text += W(input) + " -> " + (into.empty() ? W(output) : W(into + "/" + output.substr(output.find('/') + 1))) + "\n";
    }
    return text;
  };
  const std::string hint = "movitrax: \"pics\" has subfolders; /S converts the GIF files in them too\n";
  const std::vector<std::string> tree = {"pics/a.gif", "pics/d.gif/in.gif", "pics/l.gif", "pics/sub/b.gif",
                                         "pics/sub/deeper/c.gif"};
  struct Case {
    const char* name;
    Args args;
    std::string cwd;  // below the work folder
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"a folder", {"pics"}, "", 0, lines({"pics/a.gif", "pics/l.gif"}) + Count(2), hint},
      {"with a slash", {"pics/"}, "", 0, lines({"pics/a.gif", "pics/l.gif"}) + Count(2),
       "movitrax: \"pics/\" has subfolders; /S converts the GIF files in them too\n"},
      {"the current folder", {"."}, "pics", 0, lines({"pics/a.gif", "pics/l.gif"}) + Count(2),
       "movitrax: \".\" has subfolders; /S converts the GIF files in them too\n"},
      {"an empty folder", {"empty"}, "", 0, Count(0), ""},
      {"a folder and a file in it", {"pics", "pics/a.gif", "/Q"}, "", 0, Count(2), hint},
      {"a folder named like a GIF", {"pics/d.gif"}, "", 0, lines({"pics/d.gif/in.gif"}) + Count(1), ""},
      {"a wildcard matching a folder", {"p*"}, "", 0, Count(0), ""},
      {"a tree", {"pics", "/S"}, "", 0, lines(tree) + Count(5), ""},
      {"a pattern's tree", {"pics/*.gif", "/S"}, "", 0, lines(tree) + Count(5), ""},
      {"a hidden pattern's tree", {"pics/.*", "/S", "/Q"}, "", 0, Count(1), ""},
      {"a plain name below", {"b.gif", "/S"}, "pics", 0, lines({"pics/sub/b.gif"}) + Count(1), ""},
      {"found nowhere", {"x*.gif", "/S"}, "", 3, NotFound("x*.gif"), ""},
      {"a tree mirrored", {"/S", "pics", "/O:movies"}, "", 0, lines(tree, "movies") + Count(5), ""},
      {"two trees into one folder", {"one", "two", "/S", "/O:out"}, "", 5,
       W("one/sub/k.gif") + " -> " + W("out/sub/k.swf") + "\n" + W("two/sub/k.gif") + " -> " + W("out/sub/k.swf") + "\n" +
           Count(1),
       "Error: cannot write " + W("out/sub/k.swf") + ": it holds the movie of " + W("one/sub/k.gif") +
           ", written earlier in this run\n"},
  };
  for (const std::string threads : {"1", "4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + threads + " threads");
      const ProcessResult r = Run(c.args, c.cwd.empty() ? "" : W(c.cwd), "", {{"MOVITRA_THREADS", threads}});
      EXPECT_EQ(r.exitCode, c.exitCode);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      RemoveTree(W("movies"));
      RemoveTree(W("out"));
      ASSERT_EQ(system(("find '" + work_ + "' -name '*.swf' -delete").c_str()), 0);
    }
  }
  // The mirrored tree holds the movies of the files, each at its place.
  ASSERT_EQ(Run({"/S", "/Q", "pics", "/O:movies"}).exitCode, 0);
  for (const std::string& gif : tree) {
    const std::string below = gif.substr(5, gif.size() - 8) + "swf";
    EXPECT_TRUE(IsMovie(W("movies/" + below))) << below;
  }
  ExpectSpoolEmpty();
}

// A folder that cannot be listed, named or met below with /S, is said to
// during the search, before any file's line, and the run ends with exit 6;
// a named one still counts as found. A pattern whose own folder cannot be
// listed matches nothing, as ever.
TEST_F(Cli, FolderThatCannotBeListed) {
  // Writable for the user the run becomes.
  for (const char* folder : {"pics", "pics/locked", "pics/sub"}) ASSERT_EQ(mkdir(W(folder).c_str(), 0777), 0);
  for (const char* folder : {"pics", "pics/sub"}) ASSERT_EQ(chmod(W(folder).c_str(), 0777), 0);
  Put("pics/a.gif", Gif(1));
  Put("pics/sub/b.gif", Gif(2));
  Put("pics/locked/c.gif", Gif(3));
  ASSERT_EQ(chmod(W("pics/locked").c_str(), 0), 0);
  const std::string cannot = "Error: cannot search " + W("pics/locked") + ": Permission denied\n";
  struct Case {
    Args args;
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{"pics", "/S"}, 6, Listing(work_, "pics/a.gif", "pics/a.swf") + Listing(work_, "pics/sub/b.gif", "pics/sub/b.swf") +
                              Count(2),
       cannot},
      {{"pics/locked"}, 6, Count(0), cannot},
      {{"pics/locked/*.gif"}, 3, NotFound("pics/locked/*.gif"), ""},
      {{"z*.gif", "/S"}, 6, NotFound("z*.gif"), cannot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult r = RunAsUser(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    ASSERT_EQ(system(("find '" + work_ + "' -name '*.swf' -delete 2>/dev/null; true").c_str()), 0);
  }
  ASSERT_EQ(chmod(W("pics/locked").c_str(), 0755), 0);
}

// Several file patterns (what a shell makes of an unquoted wildcard,
// or files dropped together): all searched first, in order, each missing
// one's line printed; then the combined list converted, each file once, and
// the count. Exit 5, else 6, else 3 (a pattern matched nothing),
// else 0.
TEST_F(Cli, SeveralFilePatterns) {
  Put("a.gif", Gif(1));
  Put("b.gif", Gif(2));
  Put("c.GIF", Gif(3));
  Put("notes.txt", {'h', 'i'});
  Put("foreign.gif", {'P', 'K', 3, 4});
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  Put("sub/d.gif", Gif(4));
  ASSERT_EQ(mkdir(W("blocked.swf").c_str(), 0755), 0);
  Put("blocked.gif", Gif(6));
  const auto line = [this](const std::string& name) {
    return Listing(work_, name, name.substr(0, name.size() - 3) + "swf");
  };
  struct Case {
    const char* name;
    Args args;
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"expanded by a shell", {"a.gif", "b.gif", "c.GIF"}, 0, line("a.gif") + line("b.gif") + line("c.GIF") + Count(3), ""},
      {"in the order given", {"b.gif", "a.gif", "/Q"}, 0, Count(2), ""},
      {"a second one missing", {"a.gif", "x.gif"}, 3, NotFound("x.gif") + "\n" + line("a.gif") + Count(1), ""},
      {"the first one missing", {"x.gif", "a.gif"}, 3, NotFound("x.gif") + "\n" + line("a.gif") + Count(1), ""},
      {"all missing", {"x.gif", "y.gif"}, 3, NotFound("x.gif") + "\n" + NotFound("y.gif"), ""},
      {"an absolute path", {"a.gif", W("sub/d.gif")}, 0, line("a.gif") + Listing(W("sub"), "d.gif", "d.swf") + Count(2), ""},
      {"repeats converted once", {"a.gif", "./a.gif", "sub/../a.gif", "*.gif", "/Q"}, 5, Count(2),
       "Error: cannot write " + W("blocked.swf") + ": Is a directory\n" + "Error: cannot convert " + W("foreign.gif") +
           ": not a GIF file\n"},
      // Without a slash "Q" is a file pattern, not the switch.
      {"a name like a switch without a slash", {"Q", "a.gif"}, 3, NotFound("Q") + "\n" + line("a.gif") + Count(1), ""},
      {"matching only what is not listed", {"a.gif", "*.txt", "s*"}, 0, line("a.gif") + Count(1), ""},
      {"a folder for its files", {"a.gif", "sub"}, 0, line("a.gif") + Listing(W("sub"), "d.gif", "d.swf") + Count(2), ""},
      {"a refusal", {"a.gif", "foreign.gif"}, 6, line("a.gif") + line("foreign.gif") + Count(1),
       "Error: cannot convert " + W("foreign.gif") + ": not a GIF file\n"},
      {"a write failure wins", {"x.gif", "foreign.gif", "blocked.gif"}, 5,
       NotFound("x.gif") + "\n" + line("foreign.gif") + line("blocked.gif") + Count(0),
       "Error: cannot convert " + W("foreign.gif") + ": not a GIF file\n" + "Error: cannot write " +
           W("blocked.swf") + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string threads : {"1", "4"}) {
      const ProcessResult r = Run(c.args, "", "", {{"MOVITRA_THREADS", threads}});
      EXPECT_EQ(r.exitCode, c.exitCode) << threads << " threads";
      EXPECT_EQ(r.out, c.out) << threads << " threads";
      EXPECT_EQ(r.err, c.err) << threads << " threads";
      RemoveMovies();
      ASSERT_EQ(mkdir(W("blocked.swf").c_str(), 0755), 0);
    }
  }
  ExpectSpoolEmpty();
}

// "-": the GIF from standard input, through real pipes, and its movie on
// standard output, the bytes a file of the same content gives; nothing
// else on standard output, warnings and errors naming "-".
TEST_F(Cli, StandardInputToStandardOutput) {
  Bytes cut = Gif(1, 3);
  cut.resize(cut.size() - 20);
  Bytes past64MiB = Gif(2);  // held in a temporary file, not in memory
  past64MiB.resize(past64MiB.size() + (size_t{65} << 20), 0x3B);
  struct Case {
    const char* name;
    Bytes gif;
    Args switches;
    int exitCode;
    std::string err;  // "" and a movie, or the error
    bool leading = false;  // the switches before "-"
  };
  const std::vector<Case> cases = {
      {"a GIF", Gif(3), {}, 0, ""},
      {"switches first", Gif(4, 4), {"/q", "/T", "/3"}, 0, "", true},
      {"a GIF, every switch", Gif(3), {"/B", "/C", "/G", "/3", "/L", "/q"}, 0, ""},
      {"the GIF's timing", Gif(4, 4), {"/T"}, 0, ""},
      {"past 64 MiB, with /T", past64MiB, {"/T"}, 0, ""},
      {"damaged", cut, {}, 0, "Warning: -: the file is cut off in image 3\n"},
      {"empty", {}, {}, 6, "Error: cannot convert -: not a GIF file\n"},
      {"no GIF", {'P', 'K', 3, 4}, {"/Q"}, 6, "Error: cannot convert -: not a GIF file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("in.gif", c.gif);
    std::string command = std::string(MOVITRAX_PATH) + (c.leading ? "" : " -");
    for (const std::string& s : c.switches) command += " " + s;
    if (c.leading) command += " -";
    const ProcessResult r = RunProcess(
        {"/bin/sh", "-c", "cat in.gif | { " + command + " /R:report.jsonl; echo $? > code; } | cat > out.swf"}, work_,
        {{"TMPDIR", spool_}}, 60);
    // Its one conversion reported, as a file's would be.
    std::vector<JsonObject> report;
    std::string error;
    ASSERT_TRUE(ParseJsonLines(ReadText(W("report.jsonl")), report, error)) << error;
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].at("input"), JsonText("-"));
    EXPECT_EQ(report[0].at("result"), JsonText(c.exitCode == 0 ? "converted" : "refused"));
    EXPECT_EQ(report[1].at("exit"), JsonNumber(std::to_string(c.exitCode)));
    ASSERT_TRUE(RemoveTree(W("report.jsonl")));
    EXPECT_EQ(ReadFile(W("code")), (Bytes{static_cast<uint8_t>('0' + c.exitCode), '\n'}));
    ASSERT_TRUE(RemoveTree(W("code")));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    Args args = {"in.gif"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    Run(args);
    if (c.exitCode == 0) {
      EXPECT_TRUE(ReadFile(W("out.swf")) == ReadFile(W("in.swf"))) << "the file's movie";
    } else {
      EXPECT_TRUE(ReadFile(W("out.swf")).empty());
    }
    RemoveMovies();
    ASSERT_TRUE(RemoveTree(W("out.swf")) || !FileExists(W("out.swf")));
  }
  // A reader that went away is a write failure, not the end of the program.
  Put("in.gif", Gif(3));
  const ProcessResult closed = RunProcess(
      {"/bin/sh", "-c", "(sleep 0.3; " + std::string(MOVITRAX_PATH) + " - < in.gif; echo $? > code) | true"}, work_,
      {{"TMPDIR", spool_}}, 60);
  EXPECT_EQ(closed.err, "Error: cannot write -: Broken pipe\n");
  EXPECT_EQ(ReadFile(W("code")), (Bytes{'5', '\n'}));
  ASSERT_TRUE(RemoveTree(W("code")));
  // "-" with a further pattern or an output folder: the usage text,
  // on standard error, since standard output carries the movie.
  for (const Args& args : std::vector<Args>{
           {"-", "in.gif"}, {"-", "/O:out"}, {"-", "/X"}, {"/O:out", "-"}, {"/Q", "-", "in.gif"}, {"/Q", "-", "/X"},
           {"-", "/S"}, {"/S", "-"}, {"-", "/R:-"}, {"/r:-", "-"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage + (args.back() == "/X" ? NotASwitch("/X") : ""));
  }
  // Standard output a terminal: refused before anything is read.
  const TerminalResult terminal = RunInTerminal({MOVITRAX_PATH, "-"}, work_, {{"TMPDIR", spool_}}, "", 0, 10);
  EXPECT_FALSE(terminal.timedOut);
  EXPECT_EQ(terminal.exitCode, 5);
  EXPECT_EQ(terminal.output, "Error: cannot write -: standard output is a terminal\r\n");
  EXPECT_EQ(ListDir(work_), std::vector<std::string>{"in.gif"});
  ExpectSpoolEmpty();
}

// /O:DIR writes every movie into DIR under its input's name, the line
// showing the folded output path; the last /O: wins.
TEST_F(Cli, OutputFolder) {
  Put("a.gif", Gif(1));
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  Put("sub/b.gif", Gif(3));
  ASSERT_EQ(mkdir(W("out").c_str(), 0755), 0);
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE(threads + " threads");
    const ProcessResult r =
        Run({"a.gif", "sub/*.gif", "/O:elsewhere", "/o:out/../out/"}, "", "", {{"MOVITRA_THREADS", threads}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, W("a.gif") + " -> " + W("out/a.swf") + "\n" + W("sub/b.gif") + " -> " + W("out/b.swf") + "\n" +
                         Count(2));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListDir(W("out")), (std::vector<std::string>{"a.swf", "b.swf"}));
    EXPECT_TRUE(IsMovie(W("out/a.swf")));
    EXPECT_EQ(ListDir(W("sub")), std::vector<std::string>{"b.gif"}) << "nothing beside the inputs";
    EXPECT_FALSE(FileExists(W("elsewhere")));
    ASSERT_TRUE(RemoveTree(W("out/a.swf")) && RemoveTree(W("out/b.swf")));
  }
  ExpectSpoolEmpty();
}

// A missing /O: folder is made, with its parents, once a movie is there to
// be written into it; nothing is made when no movie is, and what stands in
// the folder's place is not touched (the movie fails as any write does).
TEST_F(Cli, OutputFolderIsMadeWhenAMovieIsThere) {
  Put("a.gif", Gif(1));
  Put("foreign.gif", {'G', 'I', 'X'});
  Put("file", {'x'});
  ASSERT_EQ(symlink("nowhere", W("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(W("locked").c_str(), 0555), 0);
  struct Case {
    const char* name;
    Args args;
    std::string folder;  // under the work folder
    int exitCode;
    std::string reason;  // of the one error, if any
    bool made;
  };
  const Case cases[] = {
      {"missing", {"a.gif", "/O:new"}, "new", 0, "", true},
      {"nested", {"a.gif", "/O:new/deeper/still"}, "new/deeper/still", 0, "", true},
      {"first, and relative to a step up", {"/O:sub/../made", "a.gif"}, "made", 0, "", true},
      {"nothing found", {"none.gif", "/O:never"}, "never", 3, "", false},
      {"only refused inputs", {"foreign.gif", "/O:never"}, "never", 6, "", false},
      {"a file in its place", {"a.gif", "/O:file"}, "file", 5, "Not a directory", false},
      {"a dangling link in its place", {"a.gif", "/O:dangling"}, "dangling", 5, "No such file or directory", false},
      {"under a folder that cannot be written", {"a.gif", "/O:locked/new"}, "locked/new", 5, "Permission denied",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = RunAsUser(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string movie = W(c.folder + "/" + (c.args[0] == "foreign.gif" ? "foreign.swf" : "a.swf"));
    if (c.exitCode == 0) {
      EXPECT_TRUE(IsMovie(movie));
    }
    if (!c.reason.empty()) {
      EXPECT_EQ(r.err, "Error: cannot write " + movie + ": " + c.reason + "\n");
    }
    struct stat info;
    EXPECT_EQ(stat(W(c.folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode), c.made);
  }
  EXPECT_EQ(ReadFile(W("file")), Bytes{'x'});
  struct stat link;
  EXPECT_TRUE(lstat(W("dangling").c_str(), &link) == 0 && S_ISLNK(link.st_mode));
  EXPECT_EQ(ListDir(W("locked")), std::vector<std::string>{});
  ExpectSpoolEmpty();
}

// The report for scripts: a line for each specification that matches
// nothing, one for each listed file in list order (every key there, the
// facts those of the movie as the tests' own reader finds them, and null
// unless it was converted), and the totals with the exit code last; with
// /R:- it takes standard output's place, and the rest stays on standard
// error.
TEST_F(Cli, ReportForScripts) {
  GifBuilder looping;
  looping.Header().Screen(30, 20, 2, 0).ColorTable(kColors, 2).Loop(3);
  looping.GraphicControl(0, 6, -1).Image(0, 0, 30, 20, Solid(30, 20, 1));
  looping.GraphicControl(2, 3, -1).Image(4, 2, 10, 10, Solid(10, 10, 2));
  Put("a.gif", looping.Trailer().Bytes());
  Bytes cut = Gif(1, 3);
  cut.resize(cut.size() - 20);
  Put("cut.gif", cut);
  Put("no.gif", {'P', 'K', 3, 4});
  Put("x.gif", Gif(2));
  Put("x.GIF", Gif(3));
  Put("z.gif", Gif(4));
  ASSERT_EQ(mkdir(W("z.swf").c_str(), 0755), 0);
  const Args args = {"*.gif", "x.GIF", "missing.gif", "/T"};
  const auto facts = [this](const std::string& movie) {
    JsonObject expected;
    SwfMovie swf;
    std::string error;
    EXPECT_TRUE(ParseSwf(ReadFile(W(movie)), swf, error)) << error;
    expected["width"] = JsonNumber(std::to_string(swf.frame.xMax / 20));
    expected["height"] = JsonNumber(std::to_string(swf.frame.yMax / 20));
    expected["frames"] = JsonNumber(std::to_string(swf.frameCount));
    expected["bytes"] = JsonNumber(std::to_string(ReadFile(W(movie)).size()));
    return std::make_pair(expected, swf.frameRateRaw / 256.0);
  };
  for (const std::string target : {"r.jsonl", "-"}) {
    SCOPED_TRACE("/R:" + target);
    Args withReport = args;
    withReport.push_back("/r:" + target);
    const ProcessResult r = Run(withReport);
    EXPECT_EQ(r.exitCode, 5);
    std::vector<JsonObject> lines;
    std::string error;
    ASSERT_TRUE(ParseJsonLines(target == "-" ? r.out : ReadText(W("r.jsonl")), lines, error)) << error;
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], (JsonObject{{"spec", JsonText("missing.gif")}, {"result", JsonText("not found")}}));
    // a, cut, no, x, z in byte order, then x.GIF of the second pattern.
    const char* inputs[] = {"a.gif", "cut.gif", "no.gif", "x.gif", "z.gif", "x.GIF"};
    const char* results[] = {"converted", "converted", "refused", "converted", "not written", "not written"};
    for (size_t i = 0; i < 6; ++i) {
      const JsonObject& line = lines[i + 1];
      SCOPED_TRACE(inputs[i]);
      EXPECT_EQ(line.size(), 12u) << "every key";
      const std::string movie = std::string(inputs[i]).substr(0, std::string(inputs[i]).size() - 3) + "swf";
      EXPECT_EQ(line.at("input"), JsonText(W(inputs[i])));
      EXPECT_EQ(line.at("output"), JsonText(W(movie)));
      EXPECT_EQ(line.at("result"), JsonText(results[i]));
      const bool converted = std::string(results[i]) == "converted";
      if (converted) {
        const auto [expected, rate] = facts(movie);
        for (const auto& [key, value] : expected) EXPECT_EQ(line.at(key), value) << key;
        EXPECT_EQ(std::stod(line.at("rate").text), rate);
        EXPECT_EQ(line.at("error"), JsonNull());
      } else {
        for (const char* key : {"width", "height", "frames", "rate", "loops", "images", "bytes"}) {
          EXPECT_EQ(line.at(key), JsonNull()) << key;
        }
      }
    }
    EXPECT_EQ(lines[1].at("loops"), JsonNumber("3"));
    EXPECT_EQ(lines[1].at("images"), JsonNumber("2"));
    EXPECT_EQ(lines[1].at("rate"), JsonNumber("33.33203125")) << "/T's rate, 8533/256, exactly";
    EXPECT_EQ(lines[1].at("problem"), JsonNull());
    EXPECT_EQ(lines[2].at("problem"), JsonText("the file is cut off in image 3"));
    EXPECT_EQ(lines[4].at("loops"), JsonNull()) << "no loop extension";
    EXPECT_EQ(lines[3].at("error"), JsonText("cannot convert " + W("no.gif") + ": not a GIF file"));
    EXPECT_EQ(lines[5].at("error"), JsonText("cannot write " + W("z.swf") + ": Is a directory"));
    EXPECT_EQ(lines[6].at("error"), JsonText("cannot write " + W("x.swf") + ": it holds the movie of " + W("x.gif") +
                                             ", written earlier in this run"));
    EXPECT_EQ(lines[7], (JsonObject{{"converted", JsonNumber("3")},
                                    {"refused", JsonNumber("1")},
                                    {"not_written", JsonNumber("2")},
                                    {"not_found", JsonNumber("1")},
                                    {"exit", JsonNumber("5")}}));
    // The people's lines: on standard output without /R:-, none with it;
    // warnings and errors on standard error either way.
    const ProcessResult plain = Run(args);
    EXPECT_EQ(r.out == plain.out, target != "-");
    EXPECT_EQ(r.err, plain.err);
    RemoveMovies();
    ASSERT_EQ(mkdir(W("z.swf").c_str(), 0755), 0);
  }
  ExpectSpoolEmpty();
}

// Names that are no UTF-8 are written as Python's surrogateescape reads
// them; /Q leaves the report as it is; a report that cannot be made or
// written is said to once, the movies made all the same, exit 5.
TEST_F(Cli, ReportOfOddNamesAndReportsThatCannotBeWritten) {
  Put("\xff\xfe.gif", Gif(1));
  Put("caf\xc3\xa9.gif", Gif(2));
  ProcessResult r = Run({"*.gif", "/Q", "/R:-"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\"input\":\"" + work_ + "/\\udcff\\udcfe.gif\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"input\":\"" + work_ + "/caf\xc3\xa9.gif\""), std::string::npos) << r.out;
  std::vector<JsonObject> lines;
  std::string error;
  EXPECT_TRUE(ParseJsonLines(r.out, lines, error)) << error;
  RemoveMovies();
  struct Case {
    std::string target, reason;
  };
  for (const Case& c : {Case{"missing/r.jsonl", "No such file or directory"}, Case{"/dev/full", "No space left on device"}}) {
    SCOPED_TRACE(c.target);
    r = Run({"*.gif", "/R:" + c.target});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.err, "Error: cannot write " + c.target + ": " + c.reason + "\n");
    EXPECT_EQ(Split(r.out).back(), Count(2) + "<no line end>");
    EXPECT_TRUE(IsMovie(W("caf\xc3\xa9.swf")));
    RemoveMovies();
  }
  // A usage error makes no report.
  EXPECT_EQ(Run({"*.gif", "/X", "/R:made.jsonl"}).exitCode, 4);
  EXPECT_FALSE(FileExists(W("made.jsonl")));
  EXPECT_FALSE(FileExists(W("missing")));
}

// Each file's warning follows its line and comes before its error; /Q
// silences warnings but not errors, and nothing changes the exit code or
// the count.
TEST_F(Cli, WarningsFollowTheirFilesLine) {
  Bytes cut = Gif(1, 3);
  cut.resize(cut.size() - 20);
  Put("a-cut.gif", cut);
  Put("b-fine.gif", Gif());
  Put("c-foreign.gif", Bytes{'n', 'o', 'p', 'e'});
  ASSERT_EQ(mkdir(W("c-foreign.swf").c_str(), 0755), 0);
  Bytes noTrailer = Gif();
  noTrailer.pop_back();
  Put("d-no-trailer.gif", noTrailer);
  const std::string both = std::string(MOVITRAX_PATH) + " '*.gif' 2>&1";
  const ProcessResult loud = RunProcess({"/bin/sh", "-c", both}, work_, {{"TMPDIR", spool_}});
  EXPECT_EQ(loud.exitCode, 6);
  EXPECT_EQ(loud.out, Listing(work_, "a-cut.gif", "a-cut.swf") +
                          Warning(W("a-cut.gif"), "the file is cut off in image 3") +
                          Listing(work_, "b-fine.gif", "b-fine.swf") + Listing(work_, "c-foreign.gif", "c-foreign.swf") +
                          "Error: cannot convert " + W("c-foreign.gif") + ": not a GIF file\n" +
                          Listing(work_, "d-no-trailer.gif", "d-no-trailer.swf") + Count(3));
  const ProcessResult quiet = Run({"*.gif", "/Q"});
  EXPECT_EQ(quiet.exitCode, 6);
  EXPECT_EQ(quiet.out, Count(3));
  EXPECT_EQ(quiet.err, "Error: cannot convert " + W("c-foreign.gif") + ": not a GIF file\n");
}

// On a terminal: the last line gets a line end, the key wait happens, and a
// run that takes a while shows a status line that never mixes with the rest.
TEST_F(Cli, OnATerminal) {
  Put("a.gif", Gif());
  const EnvOverrides env = {{"TMPDIR", spool_}};
  auto terminal = [](const std::string& text) {
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
  };
  TerminalResult r = RunInTerminal({MOVITRAX_PATH, "a.gif"}, work_, env);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, terminal(Listing(work_, "a.gif", "a.swf") + Count(1) + "\n"));
  r = RunInTerminal({MOVITRAX_PATH, "none.gif"}, work_, env);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.output, terminal(NotFound("none.gif") + "\n"));

  r = RunInTerminal({MOVITRAX_PATH}, work_, env, "x", 500);
  EXPECT_FALSE(r.exitedEarly) << "it waits for a key";
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.output.rfind(terminal(kUsage), 0), 0u) << r.output;
}

TEST_F(Cli, ProgressLineOnATerminal) {
  for (int i = 0; i < 6; ++i) Put("f" + std::to_string(i) + ".gif", Gif(i, 2));
  std::string plain;
  for (int i = 0; i < 6; ++i) plain += Listing(work_, "f" + std::to_string(i) + ".gif", "f" + std::to_string(i) + ".swf");
  plain += Count(6) + "\n";
  std::string shown;
  for (char c : plain) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string clear = "\r\x1b[K";
  struct Case {
    const char* name;
    Args args;
    EnvOverrides env;
    bool progress;
  };
  const std::vector<Case> cases = {
      {"shown at once", {"*.gif"}, {{"MOVITRA_PROGRESS_DELAY_MS", "0"}}, true},
      {"one thread", {"*.gif"}, {{"MOVITRA_PROGRESS_DELAY_MS", "0"}, {"MOVITRA_THREADS", "1"}}, true},
      {"quick run", {"*.gif"}, {}, false},
      {"a delay that is no number keeps the second", {"*.gif"}, {{"MOVITRA_PROGRESS_DELAY_MS", "0s"}}, false},
      {"quiet", {"*.gif", "/Q"}, {{"MOVITRA_PROGRESS_DELAY_MS", "0"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvOverrides env = c.env;
    env.emplace_back("TMPDIR", spool_);
    Args argv = {MOVITRAX_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const TerminalResult r = RunInTerminal(argv, work_, env);
    EXPECT_EQ(r.exitCode, 0);
    const bool quiet = c.args.size() > 1;
    if (!c.progress) {
      EXPECT_EQ(r.output, quiet ? Count(6) + "\r\n" : shown);
      continue;
    }
    // The terminal gets status lines, each cleared before anything else is
    // written: split at the clears, every piece is lines the program printed
    // and then, after the last line end, at most one status line.
    std::string rest;
    int statusLines = 0;
    for (size_t from = 0; from <= r.output.size();) {
      size_t to = r.output.find(clear, from);
      if (to == std::string::npos) to = r.output.size();
      const std::string piece = r.output.substr(from, to - from);
      const size_t lineEnd = piece.rfind("\r\n");
      const size_t statusAt = lineEnd == std::string::npos ? 0 : lineEnd + 2;
      rest += piece.substr(0, statusAt);
      const std::string status = piece.substr(statusAt);
      if (!status.empty()) {
        ++statusLines;
        EXPECT_NE(status.find("/6 files  "), std::string::npos) << status;
        EXPECT_NE(status.find(" images  "), std::string::npos) << status;
        EXPECT_NE(status.find(" MB in  "), std::string::npos) << status;
        EXPECT_NE(status.find(" MB out  "), std::string::npos) << status;
        EXPECT_NE(status.find(" elapsed"), std::string::npos) << status;
      }
      from = to + clear.size();
    }
    EXPECT_GT(statusLines, 0) << r.output;
    EXPECT_EQ(rest, shown);
    const std::string tail = clear + Count(6) + "\r\n";
    EXPECT_EQ(r.output.compare(r.output.size() - tail.size(), tail.size(), tail), 0) << "cleared for good";
  }
}

TEST_F(Cli, SwitchesReachTheMovie) {
  struct Case {
    Args switches;
    bool background;
    int place;
  };
  const Case cases[] = {
      {{}, false, kTagPlaceObject},
      {{"/G"}, true, kTagPlaceObject},
      {{"/2"}, false, kTagPlaceObject},
      {{"/3"}, false, kTagPlaceObject2},
      {{"/2", "/3"}, false, kTagPlaceObject2},
      {{"/3", "/2"}, false, kTagPlaceObject},
      {{"/g", "/3"}, true, kTagPlaceObject2},
  };
  Put("a.gif", Gif());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.switches));
    Args args = {"a.gif", "/Q"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const ProcessResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.out, Count(1));
    SwfMovie movie;
    std::string error;
    ASSERT_TRUE(ParseSwf(ReadFile(W("a.swf")), movie, error)) << error;
    EXPECT_TRUE(CheckMovie(movie, error)) << error;
    const std::vector<int> codes = TagCodes(movie);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0] == kTagSetBackgroundColor, c.background);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kTagSetBackgroundColor), c.background ? 1 : 0);
    if (c.background) {
      uint32_t rgb = 0;
      ASSERT_TRUE(DecodeBackground(movie.tags[0], rgb, error)) << error;
      EXPECT_EQ(rgb, kColors[kBackgroundIndex]);
    }
    const int other = c.place == kTagPlaceObject ? kTagPlaceObject2 : kTagPlaceObject;
    EXPECT_GT(std::count(codes.begin(), codes.end(), c.place), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), other), 0);
    RemoveMovies();
  }
}

}  // namespace
