// The cross-built movitrax.exe run through wine the way a Windows user runs
// it: the exact console bytes (CR LF line ends, UTF-8 to pipes), exit
// codes, wildcards that ignore case, names beyond ASCII, dropped files and
// the later arguments by Windows' rules, output folders, "-" through pipes,
// the key wait of a console of its own, write failures and their reasons,
// the spool that never outlives a run, movies identical to the Linux
// build's, for small files and for the whole corpus; and the version
// resource and manifest inside the .exe.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Corpus.h"
#include "FaultFixtures.h"
#include "support/Files.h"
#include "support/GifBuilder.h"
#include "support/JsonLines.h"
#include "support/Process.h"
#include "support/SwfReader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;
namespace ts = testsupport;

const std::string kUsage =
    "Movitra - GIF to SWF converter\r\n"
    "\r\n"
    "This application lets you convert your animated or static GIF files\r\n"
    "to SWF (shockwave format).\r\n"
    "\r\n"
    "Usage: movitrax [options] filespec... [options]\r\n"
    "       movitrax [options] - < in.gif > out.swf\r\n"
    "       movitrax --help | --version\r\n"
    "\r\n"
    "filespec: a GIF file, a pattern such as *.gif, or a folder (the GIFs in it)\r\n"
    "\r\n"
    "Where options:\r\n"
    "/C: optimize canvas size\r\n"
    "/B: border correction for bug in flash player\r\n"
    "/G: use GIF background\r\n"
    "/2: tag version 2.0\r\n"
    "/3: tag version 3.0\r\n"
    "/Q: quiet mode\r\n"
    "/T: keep the GIF's timing\r\n"
    "/L: keep the GIF's loop count\r\n"
    "/Z: make the SWF files as small as possible (slower)\r\n"
    "/S: also convert the GIF files in subfolders\r\n"
    "/O:DIR: write the SWF files into folder DIR\r\n"
    "/R:FILE: write a report line (JSON) for every file into FILE (- for standard output)\r\n"
    "\r\n"
    "Exit codes: 0 done, 2 no arguments, 3 a filespec matched nothing, 4 bad option,\r\n"
    "5 a movie or the report could not be written, 6 an input is not a GIF or cannot be read\r\n";

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

const std::string& Wine() {
  static const std::string wine = FindOnPath("wine");
  return wine;
}

// The prefix is made once per test run (a CTest fixture); a test binary
// run by hand makes its own and removes it again.
class WinePrefix : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(Wine().empty()) << "wine is not on PATH (scripts/run-tests installs it)";
    struct stat info;
    ASSERT_EQ(stat(MOVITRA_WINDOWS_EXE, &info), 0) << MOVITRA_WINDOWS_EXE << " is missing: run scripts/build-windows";
    if (stat(MOVITRA_WINE_PREFIX "/system.reg", &info) != 0) {
      owned_ = true;
      const ts::ProcessResult r = Script("create");
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }
  void TearDown() override {
    if (owned_) Script("remove");
  }

 private:
  static ts::ProcessResult Script(const std::string& action) {
    return ts::RunProcess({"/bin/sh", MOVITRA_WINE_PREFIX_SCRIPT, action, MOVITRA_WINE_PREFIX}, "", {}, 600);
  }
  bool owned_ = false;
};

[[maybe_unused]] const ::testing::Environment* const kWinePrefix = ::testing::AddGlobalTestEnvironment(new WinePrefix);

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// How the Windows program names a POSIX path: wine's drive Z: is "/".
std::string WinPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

ts::EnvOverrides Merged(std::map<std::string, std::string> settings, const ts::EnvOverrides& env) {
  for (const auto& [name, value] : env) settings[name] = value;
  return ts::EnvOverrides(settings.begin(), settings.end());
}

// What wine needs, with the program's temporary folder at spool (a POSIX
// path); env adds to or overrides it.
ts::EnvOverrides WineEnv(const std::string& spool, const ts::EnvOverrides& env = {}) {
  return Merged(
      {
          {"WINEPREFIX", MOVITRA_WINE_PREFIX},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree=;mshtml="},
          // wine reads POSIX arguments and names in the locale's character set.
          {"LC_ALL", "C.UTF-8"},
          {"WINETMP", WinPath(spool)},
      },
      env);
}

ts::ProcessResult RunWindows(const Args& args, const std::string& cwd, const std::string& spool,
                             const ts::EnvOverrides& env = {}, int timeoutSeconds = 120) {
  Args argv = {Wine(), MOVITRA_WINDOWS_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return ts::RunProcess(argv, cwd, WineEnv(spool, env), timeoutSeconds);
}

ts::ProcessResult RunLinux(const Args& args, const std::string& cwd, const std::string& spool,
                           const ts::EnvOverrides& env = {}, int timeoutSeconds = 120) {
  Args argv = {MOVITRAX_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return ts::RunProcess(argv, cwd, Merged({{"TMPDIR", spool}}, env), timeoutSeconds);
}

// 8x8, a global table, a few frames; `variant` makes different movies. The
// first colour is CR LF Ctrl-Z, which a reader in text mode would mangle.
Bytes Gif(int variant = 0, int frames = 3) {
  ts::GifBuilder g;
  g.Header().Screen(8, 8, 2, 1).ColorTable({0x0D0A1A, 0x1A0D0A, 0x0A1A0D, 0x102030}, 2);
  g.GraphicControl(0, 10, -1).Image(0, 0, 8, 8, ts::Solid(8, 8, uint8_t(variant % 4)));
  for (int k = 1; k < frames; ++k) {
    std::vector<uint8_t> indices(16);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i + size_t(k) + size_t(variant)) % 4);
    g.GraphicControl(k % 3, 5 + k, k == 2 ? 3 : -1).Image((k + variant) % 5, (k * 2 + variant) % 5, 4, 4, indices);
  }
  return g.Trailer().Bytes();
}

std::string Count(int n) { return std::to_string(n) + " file/s converted."; }

std::string SwfName(const std::string& gif) { return gif.substr(0, gif.size() - 3) + "swf"; }

bool IsSwfName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".swf") == 0;
}

const std::string kPressAnyKey = "Press any key to close this window.\r\n";

// The Linux build's console text as the Windows build prints it: paths in
// posixDir named in windowsDir, CR LF line ends.
std::string AsOnWindows(const std::string& text, const std::string& posixDir, const std::string& windowsDir) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  for (size_t at; (at = converted.find(posixDir + "/")) != std::string::npos;) {
    converted.replace(at, posixDir.size() + 1, WinPath(windowsDir) + "\\");
  }
  return converted;
}


class WindowsCli : public ::testing::Test {
 protected:
  WindowsCli() : root_(RealPath(tmp_.path())), work_(root_ + "/work"), spool_(root_ + "/spool") {
    EXPECT_EQ(mkdir(work_.c_str(), 0755), 0);
    EXPECT_EQ(mkdir(spool_.c_str(), 0755), 0);
  }

  ts::ProcessResult Run(const Args& args, const ts::EnvOverrides& env = {}) {
    return RunWindows(args, work_, spool_, env);
  }

  std::string W(const std::string& name) const { return work_ + "/" + name; }
  void Put(const std::string& name, const Bytes& bytes) const { ASSERT_TRUE(ts::WriteFile(W(name), bytes)); }

  // One line of the listing; dir is as the program prints it.
  static std::string Line(const std::string& dir, const std::string& input) {
    return dir + "\\" + input + " -> " + dir + "\\" + SwfName(input) + "\r\n";
  }
  std::string Line(const std::string& input) const { return Line(WinPath(work_), input); }

  std::set<std::string> Movies(const std::string& dir) const {
    std::set<std::string> movies;
    for (const std::string& name : ts::ListDir(dir)) {
      if (IsSwfName(name)) movies.insert(name);
    }
    return movies;
  }

  void RemoveMovies(const std::string& dir) const {
    for (const std::string& name : Movies(dir)) ts::RemoveTree(dir + "/" + name);
  }

  // What the Linux build writes for the same GIF and switches.
  Bytes LinuxMovie(const Bytes& gif, const Args& switches = {}) const {
    const ts::TempDir dir;
    EXPECT_TRUE(ts::WriteFile(dir.File("x.gif"), gif));
    Args args = {"x.gif"};
    args.insert(args.end(), switches.begin(), switches.end());
    EXPECT_EQ(RunLinux(args, dir.path(), dir.path()).exitCode, 0);
    return ts::ReadFile(dir.File("x.swf"));
  }

  void ExpectSpoolEmpty() const { EXPECT_EQ(ts::ListDir(spool_), std::vector<std::string>{}); }

  ts::TempDir tmp_;
  const std::string root_, work_, spool_;
};

// The version the Linux build reports, and the Windows zip beside the .exe
// unpacked into root_/zip.
std::string UnpackedZip(const std::string& root, std::string& version) {
  const ts::ProcessResult printed = RunLinux({"--version"}, root, root);
  EXPECT_EQ(printed.out.rfind("movitrax ", 0), 0u) << printed.out;
  version = printed.out.substr(9, printed.out.size() - 10);
  std::string exeDir = MOVITRA_WINDOWS_EXE;
  exeDir = exeDir.substr(0, exeDir.rfind('/'));
  const std::string zip = exeDir + "/movitrax-" + version + "-win64.zip";
  const std::string unpacked = root + "/zip";
  EXPECT_EQ(mkdir(unpacked.c_str(), 0755), 0);
  EXPECT_EQ(ts::RunProcess({"/usr/bin/env", "cmake", "-E", "tar", "xf", zip}, unpacked).exitCode, 0) << zip;
  return unpacked;
}

// The library in the zip: a C program built against its header and import
// library with the same MinGW compiler, movitra.dll beside it, converts
// under wine into the Linux build's bytes, from file to file and in memory.
TEST_F(WindowsCli, LibraryInTheZipServesAProgram) {
  std::string version;
  const std::string unpacked = UnpackedZip(root_, version);
  const std::string program = R"(#include <movitra/movitra.h>
#include <stdio.h>
#include <stdlib.h>
/* consumer IN OUT-FILE OUT-MEMORY: both ways, /T and /L. */
int main(int argc, char **argv) {
  const unsigned flags = MOVITRA_TIMING | MOVITRA_LOOP;
  char *words = NULL;
  int result = movitra_convert_file(argv[1], argv[2], flags, &words);
  printf("%d %s|", result, words ? words : "");
  movitra_free(words);
  FILE *in = fopen(argv[1], "rb");
  static unsigned char gif[1 << 20];
  const size_t size = in ? fread(gif, 1, sizeof gif, in) : 0;
  if (in) fclose(in);
  movitra_movie movie;
  result = movitra_convert(gif, size, flags, &movie);
  printf("%d %s", result, movitra_strerror(result));
  if (result == MOVITRA_OK) {
    FILE *out = fopen(argv[3], "wb");
    fwrite(movie.data, 1, movie.size, out);
    fclose(out);
  }
  movitra_movie_free(&movie);
  return argc == 4 ? 0 : 2;
}
)";
  ASSERT_TRUE(ts::WriteFile(unpacked + "/consumer.c", std::vector<uint8_t>(program.begin(), program.end())));
  const ts::ProcessResult built = ts::RunProcess(
      {"/usr/bin/env", "x86_64-w64-mingw32-gcc", "-std=c99", "-Wall", "-Werror", "consumer.c", "-Iinclude", "-Llib", "-lmovitra",
       "-o", "consumer.exe"},
      unpacked);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  Put("in.gif", Gif(2, 4));
  Put("notes.gif", {'n', 'o', 't', 'e', 's'});
  const ts::ProcessResult r = ts::RunProcess(
      {Wine(), unpacked + "/consumer.exe", WinPath(W("in.gif")), WinPath(W("file.swf")), WinPath(W("memory.swf"))},
      work_, WineEnv(spool_));
  EXPECT_EQ(r.out, "0 |0 success");
  const Bytes expected = LinuxMovie(Gif(2, 4), {"/T", "/L"});
  EXPECT_EQ(ts::ReadFile(W("file.swf")), expected);
  EXPECT_EQ(ts::ReadFile(W("memory.swf")), expected);
  const ts::ProcessResult refused = ts::RunProcess(
      {Wine(), unpacked + "/consumer.exe", WinPath(W("notes.gif")), WinPath(W("notes.swf")), WinPath(W("x.swf"))},
      work_, WineEnv(spool_));
  EXPECT_EQ(refused.out, "-1 cannot convert " + WinPath(W("notes.gif")) + ": not a GIF file|-1 not a GIF file");
  EXPECT_FALSE(ts::FileExists(W("notes.swf")));
  ExpectSpoolEmpty();
}

// The zip's movitra.lib as MSVC's linker takes it: an object compiled for
// the MSVC ABI (clang's x86_64-pc-windows-msvc, no C runtime of MinGW's or
// of anyone's) linked by lld-link against lib/movitra.lib and kernel32
// alone, run under wine with movitra.dll beside it. Its calls reach the DLL
// (the version, a movie and its facts through the struct, error words
// through a char **) and its movie is the Linux build's.
TEST_F(WindowsCli, MsvcImportLibraryLinksAProgram) {
  std::string version;
  const std::string unpacked = UnpackedZip(root_, version);
  const std::string program = R"(#include <movitra/movitra.h>
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);

static void put(const char *text) {
  unsigned long size = 0, written;
  while (text[size]) size++;
  WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, 0);
}
static void put_number(long long n) {
  char digits[24];
  int at = 23;
  const int negative = n < 0;
  unsigned long long rest = negative ? 0ull - (unsigned long long)n : (unsigned long long)n;
  digits[at] = 0;
  do { digits[--at] = (char)('0' + rest % 10); rest /= 10; } while (rest);
  if (negative) digits[--at] = '-';
  put(digits + at);
}
static int convert(const char *in, const char *out) {
  const movitra_options options = {sizeof options, MOVITRA_TIMING | MOVITRA_LOOP, 0};
  movitra_facts facts = {0};
  char *words = 0;
  facts.size = sizeof facts;
  const int result = movitra_convert_file_facts(in, out, &options, &words, &facts);
  put("|"); put_number(result); put(" "); put(words ? words : movitra_strerror(result));
  if (result == MOVITRA_OK) {
    put(" "); put_number(facts.width); put("x"); put_number(facts.height); put(" "); put_number(facts.frames);
    put(" "); put_number(facts.loops); put(" "); put_number((long long)facts.bytes);
  }
  movitra_free(words);
  return result;
}
void start(void) {
  put(movitra_version());
  const int first = convert("in.gif", "out.swf"), second = convert("notes.gif", "notes.swf");
  ExitProcess(first == MOVITRA_OK && second == MOVITRA_ENOTGIF ? 0 : 1);
}
)";
  ASSERT_TRUE(ts::WriteFile(unpacked + "/consumer.c", std::vector<uint8_t>(program.begin(), program.end())));
  const ts::ProcessResult compiled =
      ts::RunProcess({"/usr/bin/env", "clang", "--target=x86_64-pc-windows-msvc", "-std=c99", "-Wall", "-Wextra",
                      "-Werror", "-O1", "-Iinclude", "-c", "consumer.c", "-o", "consumer.obj"},
                     unpacked);
  ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
  const ts::ProcessResult linked = ts::RunProcess(
      {"/usr/bin/env", "lld-link", "/nologo", "/entry:start", "/subsystem:console", "/nodefaultlib", "consumer.obj",
       "lib/movitra.lib", "/usr/x86_64-w64-mingw32/lib/libkernel32.a", "/out:consumer.exe"},
      unpacked);
  ASSERT_EQ(linked.exitCode, 0) << linked.out << linked.err;
  Put("in.gif", Gif(1, 4));
  Put("notes.gif", {'n', 'o', 't', 'e', 's'});
  const ts::ProcessResult r = ts::RunProcess({Wine(), unpacked + "/consumer.exe"}, work_, WineEnv(spool_));
  const Bytes expected = LinuxMovie(Gif(1, 4), {"/T", "/L"});
  ts::SwfMovie movie;
  std::string error;
  ASSERT_TRUE(ts::ParseSwf(expected, movie, error)) << error;
  EXPECT_EQ(r.out, version + "|0 success 18x18 " + std::to_string(movie.frameCount) + " -1 " +
                       std::to_string(expected.size()) + "|-1 cannot convert notes.gif: not a GIF file");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ts::ReadFile(W("out.swf")), expected);
  EXPECT_FALSE(ts::FileExists(W("notes.swf")));
  ExpectSpoolEmpty();
}

TEST_F(WindowsCli, ExitCodesAndConsoleBytes) {
  Put("a.gif", Gif());
  struct Case {
    Args args;
    int exitCode;
    std::string out;
    bool movie;
    std::string err = "";
  };
  const auto notASwitch = [](const std::string& arg, const std::string& meant = "") {
    return "movitrax: \"" + arg + "\" is not a switch" + (meant.empty() ? "" : " (did you mean " + meant + "?)") +
           "; the switches are /C /B /G /2 /3 /T /L /Z /Q /S, /O:DIR and /R:FILE\r\n";
  };
  const Case cases[] = {
      {{}, 2, kUsage, false},
      {{"a.gif", "/X"}, 4, kUsage, false, notASwitch("/X")},
      {{"a.gif", "/q", "-3"}, 4, kUsage, false, notASwitch("-3", "/3")},
      {{"/Q"}, 4, kUsage, false},
      {{"/q", "/O:out", "a.gif"}, 0, Count(1), false},
      {{"-q", "a.gif"}, 3, "Sorry: file/s -q not found.\r\n" + Line("a.gif") + Count(1), true,
       "movitrax: \"-q\" names no file; did you mean /Q?\r\n"},
      {{"missing\\*.gif"}, 3, "Sorry: file/s missing\\*.gif not found.", false},
      {{"*.png"}, 3, "Sorry: file/s *.png not found.", false},
      {{"a.gif"}, 0, Line("a.gif") + Count(1), true},
      {{"A.GIF", "/c", "/b", "/g", "/3", "/2"}, 0, Line("a.gif") + Count(1), true},
      {{"a.gif", "/q"}, 0, Count(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ts::ProcessResult r = Run(c.args);
    ASSERT_FALSE(r.timedOut) << "waited for a key although stdin is no console";
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ts::FileExists(W("a.swf")), c.movie);
    RemoveMovies(work_);
  }
  // Standard error's lines end in CR LF too, and the default thread count
  // is the number of CPUs this process may use, as on Linux.
  const ts::ProcessResult r = Run({"a.gif", "/Q"}, {{"MOVITRA_THREADS", "two"}});
  const ts::ProcessResult onLinux = RunLinux({"a.gif", "/Q"}, work_, spool_, {{"MOVITRA_THREADS", "two"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Count(1));
  ASSERT_EQ(onLinux.err.rfind("movitrax: MOVITRA_THREADS=\"two\" is not a whole number", 0), 0u) << onLinux.err;
  ASSERT_EQ(onLinux.err.back(), '\n');
  EXPECT_EQ(r.err, onLinux.err.substr(0, onLinux.err.size() - 1) + "\r\n");
  ExpectSpoolEmpty();
}

// The POSIX rules (the directory part literal, a leading dot matched only by
// a dot, brackets, byte order of the UTF-8 names), with letters in any case
// and either separator.
TEST_F(WindowsCli, WildcardsIgnoreCase) {
  for (const std::string name : {"a.gif", "Ab.GIF", "b.Gif", "_.gif", ".hidden.gif"}) Put(name, Gif());
  Put("notes.txt", Bytes{'h', 'i'});
  ASSERT_EQ(mkdir(W("x.gif").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  Put("sub/c.gif", Gif(1));
  const std::string work = WinPath(work_);
  const std::string sub = work + "\\sub";
  struct Case {
    std::string pattern;
    std::string dir;  // as printed
    std::vector<std::string> converted;
    std::string err = "";
  };
  const std::vector<Case> cases = {
      {"*.gif", work, {"Ab.GIF", "_.gif", "a.gif", "b.Gif"}},
      {"*.GIF", work, {"Ab.GIF", "_.gif", "a.gif", "b.Gif"}},
      {"*", work, {"Ab.GIF", "_.gif", "a.gif", "b.Gif"}},
      {"A*", work, {"Ab.GIF", "a.gif"}},
      {"?.gIf", work, {"_.gif", "a.gif", "b.Gif"}},
      {"[a-b]*", work, {"Ab.GIF", "a.gif", "b.Gif"}},
      {"[B_]*", work, {"_.gif", "b.Gif"}},
      {"[!B]*.gif", work, {"Ab.GIF", "_.gif", "a.gif"}},
      {"[[:upper:]]?.gif", work, {"Ab.GIF"}},
      {".H*", work, {".hidden.gif"}},
      // An empty folder named as it is: none of its files.
      {"x.gif", work, {}},
      {"sub\\*.gif", sub, {"c.gif"}},
      {"sub/C.GIF", sub, {"c.gif"}},
      {"SUB\\c*", work + "\\SUB", {"c.gif"}},  // the directory as given
      {"./sub/..\\sub//*.gif", sub, {"c.gif"}},
      {"Z:sub\\*.gif", sub, {"c.gif"}},  // relative to the drive's current folder
      {sub + "\\*.gif", sub, {"c.gif"}},
      {"/" + work_.substr(1) + "/sub/*", sub, {"c.gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const ts::ProcessResult r = Run({c.pattern});
    std::string expected;
    std::set<std::string> movies;
    for (const std::string& name : c.converted) {
      expected += Line(c.dir, name);
      movies.insert(SwfName(name));
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected + Count(int(c.converted.size())));
    EXPECT_EQ(r.err, c.err);
    const std::set<std::string> found = c.dir == work ? Movies(work_) : Movies(W("sub"));
    EXPECT_EQ(found, movies);
    RemoveMovies(work_);
    RemoveMovies(W("sub"));
  }
  for (const std::string pattern : {"*hidden*", "?hidden.gif", "[.]hidden.gif", "s?b\\*.gif", "su*/c.gif"}) {
    SCOPED_TRACE(pattern);
    const ts::ProcessResult r = Run({pattern});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "Sorry: file/s " + pattern + " not found.");
  }
  ExpectSpoolEmpty();
}

// Names beyond ASCII arrive from the wide command line, are matched by
// character (not byte) and case, printed as UTF-8 and written as given;
// also in a folder whose full path is longer than MAX_PATH.
TEST_F(WindowsCli, NamesBeyondAscii) {
  std::string deep = "deep";
  ASSERT_EQ(mkdir(W(deep).c_str(), 0755), 0);
  while (deep.size() < 300) {
    deep += "/folder-with-a-rather-long-name";
    ASSERT_EQ(mkdir(W(deep).c_str(), 0755), 0);
  }
  const std::vector<std::string> names = {"ü ñ.gif", "Ωmega 😀.gif", "日本.gif"};  // in UTF-8 byte order
  for (size_t i = 0; i < names.size(); ++i) {
    Put(names[i], Gif(int(i)));
    Put(deep + "/" + names[i], Gif(int(i)));
  }
  struct Case {
    std::string pattern;
    std::vector<size_t> converted;
  };
  const Case cases[] = {
      {"*", {0, 1, 2}},
      {"Ü*.GIF", {0}},
      {"?本.gif", {2}},  // one character, three bytes
      {"ωMEGA ?.gif", {1}},  // one character, two UTF-16 units
      {"[Ü]*", {0}},
      {"ü ñ.gif", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string expected;
    std::set<std::string> movies;
    for (size_t i : c.converted) {
      expected += Line(names[i]);
      movies.insert(SwfName(names[i]));
    }
    const ts::ProcessResult r = Run({c.pattern});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected + Count(int(c.converted.size())));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Movies(work_), movies);
    for (size_t i : c.converted) EXPECT_EQ(ts::ReadFile(W(SwfName(names[i]))), LinuxMovie(Gif(int(i)))) << names[i];
    RemoveMovies(work_);
  }
  const ts::ProcessResult r = Run({deep + "/*.gif"});
  EXPECT_EQ(r.exitCode, 0);
  std::string expected;
  for (const std::string& name : names) expected += Line(WinPath(W(deep)), name);
  EXPECT_EQ(r.out, expected + Count(3));
  EXPECT_EQ(r.err, "");
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ts::ReadFile(W(deep + "/" + SwfName(names[i]))), LinuxMovie(Gif(int(i)))) << names[i];
  }
  ExpectSpoolEmpty();
}

TEST_F(WindowsCli, ExistingMovieIsReplacedWhole) {
  Put("a.gif", Gif());
  Put("b.gif", Gif(1, 4));
  // Rewriting a.swf in place would show through a second link to it.
  Put("a.swf", kEarlierMovie);
  ASSERT_EQ(link(W("a.swf").c_str(), W("keep").c_str()), 0);
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const ts::ProcessResult r = Run({"*.gif"}, {{"MOVITRA_THREADS", threads}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Line("a.gif") + Line("b.gif") + Count(2));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ts::ReadFile(W("a.swf")), LinuxMovie(Gif()));
    EXPECT_EQ(ts::ReadFile(W("b.swf")), LinuxMovie(Gif(1, 4)));
    EXPECT_EQ(ts::ReadFile(W("keep")), kEarlierMovie);
    EXPECT_EQ(ts::ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif", "b.swf", "keep"}));
  }
  ExpectSpoolEmpty();
}

TEST_F(WindowsCli, WriteFailuresNameTheirReason) {
  for (const std::string name : {"a.gif", "b.gif", "c.gif"}) Put(name, Gif());
  ASSERT_EQ(mkdir(W("b.swf").c_str(), 0755), 0);
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const ts::ProcessResult r = Run({"*.gif"}, {{"MOVITRA_THREADS", threads}});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, Line("a.gif") + Line("b.gif") + Line("c.gif") + Count(2));
    EXPECT_EQ(r.err, "Error: cannot write " + WinPath(W("b.swf")) + ": Is a directory\r\n");
    EXPECT_EQ(ts::ListDir(work_), (std::vector<std::string>{"a.gif", "a.swf", "b.gif", "b.swf", "c.gif", "c.swf"}));
    EXPECT_EQ(ts::ListDir(W("b.swf")), std::vector<std::string>{});
    ts::RemoveTree(W("a.swf"));
    ts::RemoveTree(W("c.swf"));
  }
  ExpectSpoolEmpty();

  // No temporary folder: a movie larger than the 64 KiB held in memory
  // fails, and the earlier movie stays.
  ts::RemoveTree(W("b.swf"));
  Put("a.gif", AmplifyingGif(10));
  Put("a.swf", kEarlierMovie);
  const ts::ProcessResult r = RunWindows({"a.gif", "/Q"}, work_, root_ + "/missing");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.out, Count(0));
  EXPECT_EQ(r.err, "Error: cannot write " + WinPath(W("a.swf")) + ": No such file or directory\r\n");
  EXPECT_EQ(ts::ReadFile(W("a.swf")), kEarlierMovie);
  EXPECT_FALSE(ts::FileExists(root_ + "/missing"));

  if (geteuid() != 0) {  // root writes into any folder
    ASSERT_EQ(chmod(work_.c_str(), 0555), 0);
    const ts::ProcessResult locked = Run({"a.gif", "/Q"});
    chmod(work_.c_str(), 0755);
    EXPECT_EQ(locked.exitCode, 5);
    EXPECT_EQ(locked.err, "Error: cannot write " + WinPath(W("a.swf")) + ": Permission denied\r\n");
    EXPECT_EQ(ts::ReadFile(W("a.swf")), kEarlierMovie);
  }
}

// Writes into a file beside the others until the disk holds no more.
bool FillUp(const std::string& dir) {
  std::FILE* file = std::fopen((dir + "/filler").c_str(), "wb");
  if (file == nullptr) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
  }
  std::fclose(file);
  return true;
}

// Full and read-only disks, for the output and for the spool: the reason
// in the same words as on Linux, no partial file, the earlier movie kept.
// The disks are full before the run: wine's C runtime takes a short write
// for an error of no known kind, where Windows writes all or nothing.
TEST_F(WindowsCli, FullAndReadOnlyDisks) {
  struct Case {
    const char* name;
    bool spoolDisk;  // else the output's
    bool readOnly;   // else full
    const char* reason;
  };
  const Case cases[] = {
      {"output disk full", false, false, "No space left on device"},
      {"spool disk full", true, false, "No space left on device"},
      // wine reports a read-only file system as access denied.
      {"output disk read-only", false, true, "Permission denied"},
      {"spool disk read-only", true, true, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ts::TempDir scratch;
    const std::string root = RealPath(scratch.path());
    Tmpfs disk(root + "/disk", "size=256k");
    if (!disk.mounted()) {
      GTEST_SKIP() << "needs root and tmpfs mounts to build a full or read-only disk";
    }
    const std::string out = c.spoolDisk ? root + "/out" : root + "/disk";
    const std::string spool = c.spoolDisk ? root + "/disk" : root + "/spool";
    mkdir(out.c_str(), 0755);
    mkdir(spool.c_str(), 0755);
    // A body of about 130 kB: past what the spool holds in memory.
    ASSERT_TRUE(ts::WriteFile(out + "/a.gif", AmplifyingGif(10)));
    ASSERT_TRUE(ts::WriteFile(out + "/a.swf", kEarlierMovie));
    if (c.readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    } else {
      ASSERT_TRUE(FillUp(root + "/disk"));
    }
    const ts::ProcessResult r = RunWindows({"a.gif", "/Q"}, out, spool);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, Count(0));
    EXPECT_EQ(r.err, "Error: cannot write " + WinPath(out + "/a.swf") + ": " + c.reason + "\r\n");
    std::vector<std::string> expected = {"a.gif", "a.swf"};
    if (!c.readOnly && !c.spoolDisk) expected.push_back("filler");
    EXPECT_EQ(ts::ListDir(out), expected) << "no partial or temporary file";
    EXPECT_EQ(ts::ReadFile(out + "/a.swf"), kEarlierMovie);
    EXPECT_EQ(ts::ListDir(spool), c.spoolDisk && !c.readOnly ? std::vector<std::string>{"filler"}
                                                             : std::vector<std::string>{});
  }
}

// On a console (wine's, on a pseudo-terminal from script(1)) the names go
// out whole and the count line gets its line end. Started from cmd.exe, so
// that the console is not the program's alone and nothing waits for a key.
TEST_F(WindowsCli, OnAConsole) {
  const std::string script = FindOnPath("script");
  if (script.empty()) GTEST_SKIP() << "script(1) (util-linux) is needed for a terminal";
  Put("ü.gif", Gif());
  const std::string command = Wine() + " cmd /c '" + WinPath(MOVITRA_WINDOWS_EXE) + "' '*.gif'";
  const ts::ProcessResult r = ts::RunProcess({script, "-qec", command, "/dev/null"}, work_, WineEnv(spool_));
  EXPECT_EQ(r.exitCode, 0);
  const std::string line = WinPath(W("ü.gif")) + " -> " + WinPath(W("ü.swf"));
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  const size_t count = r.out.find(Count(1));
  ASSERT_NE(count, std::string::npos) << r.out;
  EXPECT_NE(r.out.find('\n', count), std::string::npos) << "no line end after the count on a console: " << r.out;
  EXPECT_EQ(r.out.find(kPressAnyKey), std::string::npos) << r.out;
  EXPECT_EQ(ts::ReadFile(W("ü.swf")), LinuxMovie(Gif()));
  ExpectSpoolEmpty();
}

// What a console shows, as text: wine's console escapes (cursor on and
// off) and carriage returns left out.
std::string ShownText(const std::string& output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      for (i += 2; i < output.size() && !(output[i] >= '@' && output[i] <= '~'); ++i) {
      }
    } else if (output[i] != '\r') {
      text += output[i];
    }
  }
  return text;
}

std::string WithoutCr(const std::string& text) {
  std::string plain = text;
  plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
  return plain;
}

// Lines as a console of 80 columns shows them: a longer one goes on in the
// next row.
std::string WrappedAt80(const std::string& text) {
  std::string shown;
  size_t column = 0;
  for (char c : text) {
    if (c != '\n' && column == 80) {
      shown += '\n';
      column = 0;
    }
    shown += c;
    column = c == '\n' ? 0 : column + 1;
  }
  return shown;
}

// A console made for the program alone (a double click) would close with
// its last line unread: there the run ends with a prompt and waits for a
// key, also after the usage text. A console that cmd.exe shares stays, and
// nothing waits. Under wine a program started from a Unix terminal has its
// console to itself. MOVITRA_CONSOLE_ALONE=1 pauses whoever shares the
// console, 0 never; any other value leaves it to the console.
TEST_F(WindowsCli, ConsoleOfItsOwnWaitsForAKey) {
  Put("a.gif", Gif());
  // Quiet, so that no line is long enough for the console to wrap it.
  const Args quiet = {"a.gif", "/Q"};
  const std::string counted = Count(1) + "\r\n";
  struct Case {
    const char* name;
    bool fromCmd;      // started by cmd.exe on the same console, else by wine alone
    const char* setting;  // MOVITRA_CONSOLE_ALONE, or none
    Args args;
    int exitCode;
    std::string shown;  // before the prompt, if any
    bool waits;
  };
  const Case cases[] = {
      {"alone", false, nullptr, quiet, 0, counted, true},
      {"alone, always", false, "1", quiet, 0, counted, true},
      {"alone, no arguments", false, "1", {}, 2, kUsage, true},
      {"alone, nothing found", false, "1", {"none.gif"}, 3, "Sorry: file/s none.gif not found.\r\n", true},
      {"alone, but never", false, "0", quiet, 0, counted, false},
      {"alone, another value", false, "yes", quiet, 0, counted, true},
      {"shared with cmd.exe", true, nullptr, quiet, 0, counted, false},
      {"shared with cmd.exe, no arguments", true, nullptr, {}, 2, kUsage, false},
      {"shared, but always", true, "1", quiet, 0, counted, true},
      {"shared, never", true, "0", quiet, 0, counted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args argv = {Wine()};
    if (c.fromCmd) {
      argv.insert(argv.end(), {"cmd", "/c", WinPath(MOVITRA_WINDOWS_EXE)});
    } else {
      argv.push_back(MOVITRA_WINDOWS_EXE);
    }
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ts::EnvOverrides env = WineEnv(spool_);
    if (c.setting != nullptr) env.emplace_back("MOVITRA_CONSOLE_ALONE", c.setting);
    // Waiting: still running when the key comes, 3 s on; else over without one.
    const ts::TerminalResult r = ts::RunInTerminal(argv, work_, env, c.waits ? "x" : "", c.waits ? 3000 : 0, 60);
    ASSERT_FALSE(r.timedOut) << (c.waits ? "the key did not end the wait" : "it waited for a key") << ": " << r.output;
    EXPECT_FALSE(r.exitedEarly) << "it did not wait for a key: " << r.output;
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(ShownText(r.output), WrappedAt80(WithoutCr(c.shown)) + (c.waits ? WithoutCr(kPressAnyKey) : ""));
    RemoveMovies(work_);
  }
  // Standard input no console: no prompt and no wait, whatever the setting.
  const ts::ProcessResult r = Run({"a.gif"}, {{"MOVITRA_CONSOLE_ALONE", "1"}});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Line("a.gif") + Count(1));
  EXPECT_EQ(r.err, "");
  ExpectSpoolEmpty();
}

// A folder on the prefix's drive C: (its drive_c), where Windows users keep
// their files, removed with everything in it.
class DriveCFolder {
 public:
  DriveCFolder() {
    std::string pattern = MOVITRA_WINE_PREFIX "/drive_c/movitra-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~DriveCFolder() {
    if (!path_.empty()) ts::RemoveTree(path_);
  }
  DriveCFolder(const DriveCFolder&) = delete;
  DriveCFolder& operator=(const DriveCFolder&) = delete;
  const std::string& path() const { return path_; }
  // A name in the folder ("/" or "\" between folders) as Windows spells it.
  std::string Windows(const std::string& name) const {
    std::string windows = "C:\\" + path_.substr(path_.rfind('/') + 1) + "\\" + name;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
  }

 private:
  std::string path_;
};

// Files dropped on the program's icon arrive as full paths, one argument
// each, in the order Explorer hands them over: each one's line (or its
// not-found line), the count, the exit code, and the Linux build's movies.
TEST_F(WindowsCli, DroppedFilesAsFullPaths) {
  const DriveCFolder drive;
  ASSERT_FALSE(drive.path().empty()) << "cannot make a folder in " MOVITRA_WINE_PREFIX "/drive_c";
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"a.gif", Gif(1)}, {"my file.gif", Gif(2)}, {"B.GIF", Gif(3, 5)},
      {"foreign.gif", Bytes{'P', 'K', 3, 4, '\r', '\n', 0x1A}}, {"sub/c.gif", Gif(4)},
  };
  const ts::TempDir linuxDir;  // the same files for the Linux build
  ASSERT_EQ(mkdir((drive.path() + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(linuxDir.File("sub").c_str(), 0755), 0);
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(ts::WriteFile(drive.path() + "/" + name, bytes));
    ASSERT_TRUE(ts::WriteFile(linuxDir.File(name), bytes));
  }
  const auto line = [&drive](const std::string& name) {
    return drive.Windows(name) + " -> " + drive.Windows(SwfName(name)) + "\r\n";
  };
  const auto notFound = [&drive](const std::string& name) {
    return "Sorry: file/s " + drive.Windows(name) + " not found.";
  };
  struct Case {
    const char* name;
    std::vector<std::string> dropped;
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"dropped together", {"my file.gif", "a.gif", "B.GIF", "sub/c.gif"}, 0,
       line("my file.gif") + line("a.gif") + line("B.GIF") + line("sub/c.gif") + Count(4), ""},
      {"one gone since", {"a.gif", "gone.gif", "B.GIF"}, 3,
       notFound("gone.gif") + "\r\n" + line("a.gif") + line("B.GIF") + Count(2), ""},
      {"one no GIF", {"foreign.gif", "a.gif"}, 6, line("foreign.gif") + line("a.gif") + Count(1),
       "Error: cannot convert " + drive.Windows("foreign.gif") + ": not a GIF file\r\n"},
      {"all gone", {"gone.gif", "sub/gone.gif"}, 3, notFound("gone.gif") + "\r\n" + notFound("sub/gone.gif"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args onWindows, onLinux;
    for (const std::string& name : c.dropped) {
      onWindows.push_back(drive.Windows(name));
      onLinux.push_back(linuxDir.File(name));
    }
    const ts::ProcessResult r = Run(onWindows);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(RunLinux(onLinux, linuxDir.path(), spool_).exitCode, c.exitCode);
    for (const auto& [name, bytes] : files) {
      const std::string movie = SwfName(name);
      const bool converted = HasGifSignature(bytes) &&
                             std::find(c.dropped.begin(), c.dropped.end(), name) != c.dropped.end();
      EXPECT_EQ(ts::FileExists(drive.path() + "/" + movie), converted) << movie;
      if (converted) {
        EXPECT_TRUE(ts::ReadFile(drive.path() + "/" + movie) == ts::ReadFile(linuxDir.File(movie)))
            << movie << " differs from the Linux movie";
      }
      ts::RemoveTree(drive.path() + "/" + movie);
      ts::RemoveTree(linuxDir.File(movie));
    }
  }
  ExpectSpoolEmpty();
}

// An argument after the first that begins with "/" or "-" names files to
// convert once it holds a further separator, "\" as well as "/", or names
// an existing entry, in any case; else it is a bad switch. A file that
// several arguments name, in whatever case, is converted once, under its
// first spelling.
TEST_F(WindowsCli, LaterArgumentsByWindowsRules) {
  Put("a.gif", Gif(1));
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  Put("sub/b.gif", Gif(2));
  ASSERT_EQ(mkdir(W("-d").c_str(), 0755), 0);
  Put("-d/y.gif", Gif(3));
  const std::string work = WinPath(work_);
  // The work folder from the root of the current drive: "/tmp\...\work".
  std::string fromRoot = work_;
  std::replace(fromRoot.begin() + 1, fromRoot.end(), '/', '\\');
  std::string upperWork = work;
  std::transform(upperWork.begin(), upperWork.end(), upperWork.begin(), [](char c) { return char(std::toupper(c)); });
  const auto notASwitch = [](const std::string& arg) {
    return "movitrax: \"" + arg + "\" is not a switch; the switches are /C /B /G /2 /3 /T /L /Z /Q /S, /O:DIR and /R:FILE\r\n";
  };
  struct Case {
    const char* name;
    Args args;
    int exitCode;
    std::string out, err;
    std::map<std::string, Bytes> movies;  // path in the work folder -> GIF
  };
  const std::vector<Case> cases = {
      {"a slash, then backslashes", {"a.gif", fromRoot + "\\sub\\b.gif"}, 0,
       Line("a.gif") + Line(work + "\\sub", "b.gif") + Count(2), "", {{"a.swf", Gif(1)}, {"sub/b.swf", Gif(2)}}},
      {"a slash, then a backslash, naming nothing", {"a.gif", "/sub\\x.gif"}, 3,
       "Sorry: file/s /sub\\x.gif not found.\r\n" + Line("a.gif") + Count(1), "", {{"a.swf", Gif(1)}}},
      {"a dash, then a backslash", {"a.gif", "-d\\y.gif"}, 0, Line("a.gif") + Line(work + "\\-d", "y.gif") + Count(2),
       "", {{"a.swf", Gif(1)}, {"-d/y.swf", Gif(3)}}},
      {"a dash naming a folder in another case", {"a.gif", "-D"}, 0, Line("a.gif") + Line(work + "\\-D", "y.gif") + Count(2),
       "", {{"a.swf", Gif(1)}, {"-d/y.swf", Gif(3)}}},
      {"a slash alone", {"a.gif", "/X"}, 4, kUsage, notASwitch("/X"), {}},
      {"a dash alone", {"a.gif", "-x"}, 4, kUsage, notASwitch("-x"), {}},
      {"repeats in other cases and separators",
       {"a.gif", "A.GIF", upperWork + "\\A.GIF", "SUB\\B.gif", "sub/b.GIF", "*.GIF", "/q"}, 0, Count(2), "",
       {{"a.swf", Gif(1)}, {"sub/b.swf", Gif(2)}}},
      {"the first spelling shown", {"SUB\\B.gif", "sub/b.GIF", "a.gif"}, 0,
       Line(work + "\\SUB", "b.gif") + Line("a.gif") + Count(2), "", {{"a.swf", Gif(1)}, {"sub/b.swf", Gif(2)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ts::ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::map<std::string, Bytes> movies;
    for (const std::string dir : {"", "sub/", "-d/"}) {
      for (const std::string& name : Movies(W(dir))) movies[dir + name] = ts::ReadFile(W(dir + name));
      RemoveMovies(W(dir));
    }
    std::map<std::string, Bytes> expected;
    for (const auto& [movie, gif] : c.movies) expected[movie] = LinuxMovie(gif);
    EXPECT_TRUE(movies == expected) << "movies written: " << movies.size() << ", expected " << expected.size();
  }
  ExpectSpoolEmpty();
}

// /O:DIR in Windows terms: a full path with "." and "..", a relative folder
// in another case than on disk, a drive-relative one, the last one winning;
// of namesakes from two folders (in any case) only the first is converted;
// a missing folder is made.
TEST_F(WindowsCli, OutputFolderInWindowsTerms) {
  Put("a.gif", Gif(1));
  ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
  Put("sub/a.gif", Gif(2));
  Put("sub/b.gif", Gif(3));
  ASSERT_EQ(mkdir(W("other").c_str(), 0755), 0);
  Put("other/A.GIF", Gif(4));
  ASSERT_EQ(mkdir(W("out").c_str(), 0755), 0);
  const std::string work = WinPath(work_);
  const auto line = [&work](const std::string& input, const std::string& output) {
    return work + "\\" + input + " -> " + work + "\\" + output + "\r\n";
  };
  const auto holds = [&work](const std::string& output, const std::string& earlier) {
    return "Error: cannot write " + work + "\\" + output + ": it holds the movie of " + work + "\\" + earlier +
           ", written earlier in this run\r\n";
  };
  struct Case {
    const char* name;
    Args args;
    int exitCode;
    std::string out, err;
    std::map<std::string, Bytes> movies;  // in out/ -> GIF
  };
  const std::vector<Case> cases = {
      {"a full path", {"a.gif", "sub\\b.gif", "/o:" + WinPath(W("out")) + "\\..\\out\\"}, 0,
       line("a.gif", "out\\a.swf") + line("sub\\b.gif", "out\\b.swf") + Count(2), "",
       {{"a.swf", Gif(1)}, {"b.swf", Gif(3)}}},
      {"relative, in another case, the last winning", {"a.gif", "/O:missing", "/O:OUT"}, 0,
       line("a.gif", "OUT\\a.swf") + Count(1), "", {{"a.swf", Gif(1)}}},
      {"relative to the drive's current folder", {"sub\\b.gif", "/O:Z:out"}, 0,
       line("sub\\b.gif", "out\\b.swf") + Count(1), "", {{"b.swf", Gif(3)}}},
      {"namesakes", {"a.gif", "sub\\a.gif", "/O:out"}, 5,
       line("a.gif", "out\\a.swf") + line("sub\\a.gif", "out\\a.swf") + Count(1), holds("out\\a.swf", "a.gif"),
       {{"a.swf", Gif(1)}}},
      {"namesakes in another case", {"other\\A.GIF", "a.gif", "/O:out"}, 5,
       line("other\\A.GIF", "out\\A.swf") + line("a.gif", "out\\a.swf") + Count(1),
       holds("out\\a.swf", "other\\A.GIF"), {{"A.swf", Gif(4)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* threads : {"1", "3"}) {
      const ts::ProcessResult r = Run(c.args, {{"MOVITRA_THREADS", threads}});
      EXPECT_EQ(r.exitCode, c.exitCode) << threads << " threads";
      EXPECT_EQ(r.out, c.out) << threads << " threads";
      EXPECT_EQ(r.err, c.err) << threads << " threads";
      std::map<std::string, Bytes> movies, expected;
      for (const std::string& name : Movies(W("out"))) movies[name] = ts::ReadFile(W("out/" + name));
      for (const auto& [movie, gif] : c.movies) expected[movie] = LinuxMovie(gif);
      EXPECT_TRUE(movies == expected) << threads << " threads: movies written: " << movies.size() << ", expected "
                                      << expected.size();
      EXPECT_EQ(Movies(work_), std::set<std::string>{}) << "nothing beside the inputs";
      EXPECT_EQ(Movies(W("sub")), std::set<std::string>{}) << "nothing beside the inputs";
      RemoveMovies(W("out"));
    }
  }
  // A missing folder is made with its parents; a file in its place stays.
  ts::ProcessResult r = Run({"/O:made\\deeper", "a.gif", "/Q"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Count(1));
  EXPECT_EQ(ts::ReadFile(W("made/deeper/a.swf")), LinuxMovie(Gif(1)));
  r = Run({"/O:a.gif", "sub\\b.gif", "/Q"});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.err.rfind("Error: cannot write " + work + "\\a.gif\\b.swf: ", 0), 0u) << r.err;
  EXPECT_EQ(ts::ReadFile(W("a.gif")), Gif(1));
  EXPECT_EQ(ts::ListDir(work_), (std::vector<std::string>{"a.gif", "made", "other", "out", "sub"}));
  ExpectSpoolEmpty();
}

// Folders in Windows terms: one named as it is (with a backslash, in
// another case) for its files, /S for its tree in byte order of the names,
// mirrored into /O: with backslashes, namesakes of two trees told apart
// without regard to case, and "-" refusing /S.
TEST_F(WindowsCli, FoldersAndSubfoldersInWindowsTerms) {
  for (const char* folder : {"pics", "pics/sub", "pics/.hidden", "two", "two/SUB"}) {
    ASSERT_EQ(mkdir(W(folder).c_str(), 0755), 0);
  }
  Put("pics/a.gif", Gif(1));
  Put("pics/.h.gif", Gif(2));
  Put("pics/sub/b.gif", Gif(3));
  Put("pics/.hidden/x.gif", Gif(4));
  Put("two/SUB/B.GIF", Gif(5));
  const std::string work = WinPath(work_);
  const auto into = [&work](const std::string& input, const std::string& output) {
    return work + "\\" + input + " -> " + work + "\\" + output + "\r\n";
  };
  struct Case {
    const char* name;
    Args args;
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"a folder", {"pics"}, 0, Line(work + "\\pics", "a.gif") + Count(1),
       "movitrax: \"pics\" has subfolders; /S converts the GIF files in them too\r\n"},
      {"with a backslash, in another case, quietly", {"PICS\\", "/q"}, 0, Count(1),
       "movitrax: \"PICS\\\" has subfolders; /S converts the GIF files in them too\r\n"},
      {"a tree", {"pics", "/S"}, 0, Line(work + "\\pics", "a.gif") + Line(work + "\\pics\\sub", "b.gif") + Count(2), ""},
      {"a tree mirrored, and a namesake in another case", {"/S", "pics", "two", "/O:out"}, 5,
       into("pics\\a.gif", "out\\a.swf") + into("pics\\sub\\b.gif", "out\\sub\\b.swf") +
           into("two\\SUB\\B.GIF", "out\\SUB\\B.swf") + Count(2),
       "Error: cannot write " + work + "\\out\\SUB\\B.swf: it holds the movie of " + work +
           "\\pics\\sub\\b.gif, written earlier in this run\r\n"},
      {"standard input with /S", {"-", "/S"}, 4, "", kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ts::ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    RemoveMovies(W("pics"));
    RemoveMovies(W("pics/sub"));
  }
  EXPECT_EQ(ts::ReadFile(W("out/a.swf")), LinuxMovie(Gif(1)));
  EXPECT_EQ(ts::ReadFile(W("out/sub/b.swf")), LinuxMovie(Gif(3)));
  ExpectSpoolEmpty();
}

// The report in Windows terms: its paths as the lines print them, UTF-8
// in the file, LF line ends on standard output too.
TEST_F(WindowsCli, ReportInWindowsTerms) {
  Put("a.gif", Gif(1));
  Put("caf\xc3\xa9.gif", Gif(2));
  Put("no.gif", {'P', 'K', 3, 4});
  const std::string work = WinPath(work_);
  for (const std::string target : {"r.jsonl", "-"}) {
    SCOPED_TRACE("/R:" + target);
    const ts::ProcessResult r = Run({"/R:" + target, "*.gif", "missing.gif"});
    EXPECT_EQ(r.exitCode, 6);
    const Bytes bytes = ts::ReadFile(W("r.jsonl"));
    const std::string text = target == "-" ? r.out : std::string(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
    std::vector<ts::JsonObject> lines;
    std::string error;
    ASSERT_TRUE(ts::ParseJsonLines(text, lines, error)) << error;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].at("spec"), ts::JsonText("missing.gif"));
    EXPECT_EQ(lines[1].at("input"), ts::JsonText(work + "\\a.gif"));
    EXPECT_EQ(lines[1].at("output"), ts::JsonText(work + "\\a.swf"));
    EXPECT_EQ(lines[1].at("bytes"), ts::JsonNumber(std::to_string(LinuxMovie(Gif(1)).size())));
    EXPECT_EQ(lines[2].at("input"), ts::JsonText(work + "\\caf\xc3\xa9.gif"));
    EXPECT_EQ(lines[3].at("error"), ts::JsonText("cannot convert " + work + "\\no.gif: not a GIF file"));
    EXPECT_EQ(lines[4].at("exit"), ts::JsonNumber("6"));
    RemoveMovies(work_);
  }
  ExpectSpoolEmpty();
}

// "-" through real pipes: standard input and output in binary mode (the
// GIFs' colours hold CR LF and Ctrl-Z), the Linux build's movie, exit code
// and messages; the input past what is held in memory goes to a temporary
// file, the body past 64 KiB to the spool, neither outliving the run.
TEST_F(WindowsCli, StandardInputToStandardOutputThroughPipes) {
  Bytes cut = Gif(1, 3);
  cut.resize(cut.size() - 20);
  Bytes past64MiB = Gif(2);
  past64MiB.resize(past64MiB.size() + (size_t{65} << 20), 0x3B);
  struct Case {
    const char* name;
    Bytes gif;
    Args switches;
    int exitCode;
    bool says;  // a warning or an error on standard error
  };
  const std::vector<Case> cases = {
      {"a GIF", Gif(3), {}, 0, false},
      {"every switch", Gif(4, 4), {"/B", "/C", "/G", "/3", "/T", "/L"}, 0, false},
      {"a body past 64 KiB", AmplifyingGif(10), {"/q"}, 0, false},
      {"an input past 64 MiB, with /T", past64MiB, {"/T"}, 0, false},
      {"damaged", cut, {}, 0, true},
      {"no GIF", Bytes{'P', 'K', 3, 4, '\r', '\n', 0x1A}, {}, 6, true},
      {"empty", {}, {"/Q"}, 6, true},
  };
  struct Piped {
    int exitCode;
    Bytes movie;
    std::string err;
  };
  const auto pipe = [this](const std::string& program, const Args& switches, const ts::EnvOverrides& env) {
    std::string command = program + " -";
    for (const std::string& s : switches) command += " " + s;
    const ts::ProcessResult r = ts::RunProcess(
        {"/bin/sh", "-c", "cat in.gif | { " + command + "; echo $? > code; } | cat > out.swf"}, work_, env, 120);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, "");
    const Bytes code = ts::ReadFile(W("code"));
    const Piped piped = {code.empty() ? -1 : std::atoi(std::string(code.begin(), code.end()).c_str()),
                         ts::ReadFile(W("out.swf")), r.err};
    ts::RemoveTree(W("code"));
    ts::RemoveTree(W("out.swf"));
    return piped;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("in.gif", c.gif);
    const Piped onWindows = pipe(Wine() + " '" MOVITRA_WINDOWS_EXE "'", c.switches, WineEnv(spool_));
    const Piped onLinux = pipe(std::string("'") + MOVITRAX_PATH + "'", c.switches, {{"TMPDIR", spool_}});
    EXPECT_EQ(onWindows.exitCode, c.exitCode);
    EXPECT_EQ(onLinux.exitCode, c.exitCode);
    EXPECT_EQ(onWindows.movie.empty(), c.exitCode != 0);
    EXPECT_TRUE(onWindows.movie == onLinux.movie) << "differs from the Linux movie: " << onWindows.movie.size()
                                                  << " bytes, not " << onLinux.movie.size();
    EXPECT_EQ(onLinux.err.empty(), !c.says) << onLinux.err;
    EXPECT_EQ(onWindows.err, AsOnWindows(onLinux.err, work_, work_));
    ExpectSpoolEmpty();
  }
}

// The spool is deleted by the system when its handle closes, so not even a
// killed run leaves it behind; the targets hold the old or the new movie.
TEST_F(WindowsCli, KilledRunLeavesNoSpool) {
  const Bytes gif = AmplifyingGif(10000);
  for (const std::string name : {"a", "b"}) {
    Put(name + ".gif", gif);
    Put(name + ".swf", kEarlierMovie);
  }
  const pid_t pid = ts::StartProcess({Wine(), MOVITRA_WINDOWS_EXE, "*.gif", "/Q"}, work_, root_ + "/stdout",
                                     root_ + "/stderr", WineEnv(spool_, {{"MOVITRA_THREADS", "2"}}));
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ts::ListDir(spool_).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(ts::ListDir(spool_).empty()) << "no spool seen while converting";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGKILL);
  ts::WaitProcess(pid);
  // The wine server closes a killed process's handles a moment later.
  const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ts::ListDir(spool_).empty() && std::chrono::steady_clock::now() < closed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ExpectSpoolEmpty();
  const Bytes complete = LinuxMovie(gif);
  for (const std::string name : {"a.swf", "b.swf"}) {
    const Bytes after = ts::ReadFile(W(name));
    EXPECT_TRUE(after == kEarlierMovie || after == complete) << name;
  }
}

// The corpus runs take the first four, the small files all.
const std::pair<int, char> kSwitchBits[] = {{1, 'B'}, {2, 'C'}, {4, 'G'}, {8, '3'}, {16, 'T'}, {32, 'L'}, {64, 'Z'}};

Args SwitchArgs(int bits) {
  Args args;
  for (const auto& [bit, letter] : kSwitchBits) {
    if (bits & bit) args.push_back(std::string("/") + letter);
  }
  return args;
}

// One folder converted in one batch by each build: the same exit code and
// console output (but for the paths' form and line ends), and every movie
// byte for byte.
void ExpectSameBatch(const std::vector<std::pair<std::string, Bytes>>& inputs, const Args& switches,
                     int timeoutSeconds) {
  const ts::TempDir scratch;
  const std::string root = RealPath(scratch.path());
  const std::string onPosix = root + "/linux", onWine = root + "/windows", spool = root + "/spool";
  for (const std::string& dir : {onPosix, onWine, spool}) ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  for (const auto& [name, bytes] : inputs) {
    ASSERT_TRUE(ts::WriteFile(onPosix + "/" + name, bytes));
    ASSERT_TRUE(ts::WriteFile(onWine + "/" + name, bytes));
  }
  Args args = {"*.gif"};
  args.insert(args.end(), switches.begin(), switches.end());
  const ts::ProcessResult onLinux = RunLinux(args, onPosix, spool, {}, timeoutSeconds);
  // 6: inputs that are no GIF are refused.
  ASSERT_TRUE(onLinux.exitCode == 0 || onLinux.exitCode == 6) << onLinux.err;
  const ts::ProcessResult onWindows = RunWindows(args, onWine, spool, {}, timeoutSeconds);
  ASSERT_FALSE(onWindows.timedOut);
  EXPECT_EQ(onWindows.exitCode, onLinux.exitCode) << onWindows.err;
  EXPECT_EQ(onWindows.out, AsOnWindows(onLinux.out, onPosix, onWine));
  EXPECT_EQ(onWindows.err, AsOnWindows(onLinux.err, onPosix, onWine));
  for (const auto& input : inputs) {
    const std::string movie = SwfName(input.first);
    const bool refused = !HasGifSignature(input.second);
    EXPECT_EQ(ts::FileExists(onPosix + "/" + movie), !refused) << movie;
    EXPECT_EQ(ts::FileExists(onWine + "/" + movie), !refused) << movie;
    if (refused) continue;
    const Bytes fromLinux = ts::ReadFile(onPosix + "/" + movie);
    EXPECT_TRUE(ts::ReadFile(onWine + "/" + movie) == fromLinux) << movie << " differs from the Linux movie";
  }
  EXPECT_EQ(ts::ListDir(spool), std::vector<std::string>{});
}

class WindowsMovies : public ::testing::TestWithParam<int> {};

// Small synthetic files, so that a checkout without the corpus compares too.
TEST_P(WindowsMovies, SyntheticFilesGiveTheLinuxBytes) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (int k = 0; k < 6; ++k) inputs.emplace_back("synthetic-" + std::to_string(k) + ".gif", Gif(k, 1 + k));
  Bytes truncated = Gif(2, 5);
  truncated.resize(truncated.size() * 2 / 3);
  inputs.emplace_back("truncated.gif", truncated);
  inputs.emplace_back("not-a-gif.gif", Bytes{'P', 'K', 3, 4, '\r', '\n', 0x1A});
  inputs.emplace_back("long-delays.gif", AmplifyingGif(3));
  ts::GifBuilder looping;
  looping.Header().Screen(6, 6, 1).ColorTable({0x0D0A1A, 0x102030}, 1).Loop(2);
  for (int k = 0; k < 3; ++k) looping.GraphicControl(k == 2 ? 2 : 0, 10, -1).Image(k, k, 3, 3, ts::Solid(3, 3, uint8_t(k % 2)));
  inputs.emplace_back("looping.gif", looping.Trailer().Bytes());
  ExpectSameBatch(inputs, SwitchArgs(GetParam()), 120);
}

std::string ParamName(const ::testing::TestParamInfo<int>& info) {
  std::string name;
  for (const auto& [bit, letter] : kSwitchBits) {
    if (info.param & bit) name += letter;
  }
  return name.empty() ? "none" : name;
}

INSTANTIATE_TEST_SUITE_P(Switches, WindowsMovies, ::testing::Range(0, 32), ParamName);
INSTANTIATE_TEST_SUITE_P(Loop, WindowsMovies, ::testing::Values(32, 32 | 16, 32 | 8 | 1, 63), ParamName);
// /Z: libdeflate and zopfli built from the sources of the Linux build's
// libraries write the same streams.
INSTANTIATE_TEST_SUITE_P(Smallest, WindowsMovies, ::testing::Values(64, 64 | 15), ParamName);

class WindowsCorpus : public ::testing::TestWithParam<int> {};

// The whole corpus, copied into one flat folder, with every set of /B,
// /C, /G and /3.
TEST_P(WindowsCorpus, EverySwitchSetGivesTheLinuxBytes) {
  SKIP_WITHOUT_CORPUS();
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::set<std::string> folded;
  for (const std::string& file : CorpusGifs()) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '/', '_');
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
    ASSERT_TRUE(folded.insert(lower).second) << name << ": two names differing in case only";
    Bytes bytes;
    ASSERT_TRUE(ts::ReadFile(CorpusDir() + "/" + file, bytes)) << file;
    inputs.emplace_back(name, bytes);
  }
  ASSERT_GT(inputs.size(), 200u);
  ExpectSameBatch(inputs, SwitchArgs(GetParam()), 900);
}

INSTANTIATE_TEST_SUITE_P(Switches, WindowsCorpus, ::testing::Range(0, 16), ParamName);
// zopfli's cost model counts in floating point, down to the C library's
// log(): the whole corpus shows that both builds still choose alike.
INSTANTIATE_TEST_SUITE_P(Smallest, WindowsCorpus, ::testing::Values(64), ParamName);

// Little-endian fields of a file's bytes; 0 past its end.
uint32_t Le(const Bytes& bytes, size_t at, size_t width) {
  if (at > bytes.size() || width > bytes.size() - at) return 0;
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

// The data of resource `id` of type `type` (its first language) in a
// 64-bit PE file, found as the loader finds it; empty if there is none.
Bytes PeResource(const Bytes& pe, uint32_t type, uint32_t id) {
  const size_t header = Le(pe, 0x3C, 4);
  if (Le(pe, 0, 2) != 0x5A4D || Le(pe, header, 4) != 0x4550) return {};  // "MZ", "PE\0\0"
  const size_t coff = header + 4, optional = coff + 20;
  if (Le(pe, optional, 2) != 0x20B) return {};  // PE32+
  const uint32_t sections = Le(pe, coff + 2, 2);
  const size_t sectionTable = optional + Le(pe, coff + 16, 2);
  const auto offsetOf = [&](uint32_t rva) {
    for (uint32_t k = 0; k < sections; ++k) {
      const size_t at = sectionTable + 40 * size_t(k);
      const uint32_t start = Le(pe, at + 12, 4), size = Le(pe, at + 8, 4), raw = Le(pe, at + 20, 4);
      if (rva >= start && rva - start < size) return size_t(raw) + (rva - start);
    }
    return std::string::npos;
  };
  const size_t root = offsetOf(Le(pe, optional + 112 + 2 * 8, 4));  // the third data directory
  if (root == std::string::npos) return {};
  // The entry of `wanted` (any, if negative) in the directory at `dir`.
  const auto entry = [&](uint32_t dir, int64_t wanted) -> uint32_t {
    const uint32_t named = Le(pe, root + dir + 12, 2), numbered = Le(pe, root + dir + 14, 2);
    for (uint32_t k = named; k < named + numbered; ++k) {
      const size_t at = root + dir + 16 + 8 * size_t(k);
      if (wanted < 0 || Le(pe, at, 4) == wanted) return Le(pe, at + 4, 4);
    }
    return 0;
  };
  constexpr uint32_t kDirectory = 0x80000000;
  const uint32_t names = entry(0, type);
  const uint32_t languages = (names & kDirectory) != 0 ? entry(names & ~kDirectory, id) : 0;
  const uint32_t data = (languages & kDirectory) != 0 ? entry(languages & ~kDirectory, -1) : 0;
  if (data == 0 || (data & kDirectory) != 0) return {};
  const size_t at = offsetOf(Le(pe, root + data, 4)), size = Le(pe, root + data + 4, 4);
  if (at == std::string::npos || at > pe.size() || size > pe.size() - at) return {};
  return Bytes(pe.begin() + long(at), pe.begin() + long(at + size));
}

size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// Every block of a version resource by the path of its keys
// ("VS_VERSION_INFO/StringFileInfo/040904B0/ProductName") and its value:
// text as its (ASCII) characters, else the bytes.
void ReadVersionBlocks(const Bytes& resource, size_t at, size_t end, const std::string& parent,
                       std::map<std::string, Bytes>& blocks) {
  while (at + 6 <= end) {
    const size_t length = Le(resource, at, 2), valueLength = Le(resource, at + 2, 2);
    const bool text = Le(resource, at + 4, 2) == 1;
    if (length < 6 || length > end - at) return;
    const size_t blockEnd = at + length;
    std::string key;
    size_t p = at + 6;
    for (; p + 2 <= blockEnd && Le(resource, p, 2) != 0; p += 2) key += char(Le(resource, p, 2));
    p = Align4(p + 2);
    const size_t valueEnd = std::min(blockEnd, p + (text ? 2 * valueLength : valueLength));
    Bytes value;
    for (size_t v = p; v < valueEnd; v += text ? 2 : 1) {
      if (text && Le(resource, v, 2) == 0) break;
      value.push_back(uint8_t(Le(resource, v, 1)));
    }
    const std::string path = parent.empty() ? key : parent + "/" + key;
    blocks[path] = value;
    ReadVersionBlocks(resource, Align4(valueEnd), blockEnd, path, blocks);
    at = Align4(blockEnd);
  }
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// movitrax.exe names itself, its version (the project's, as the Linux
// build's --version gives it) and its licence in a version resource, and
// carries its manifest where Windows looks for it.
TEST(WindowsExe, VersionResourceAndManifest) {
  const Bytes exe = ts::ReadFile(MOVITRA_WINDOWS_EXE);
  ASSERT_FALSE(exe.empty());
  const ts::TempDir dir;
  const ts::ProcessResult version = RunLinux({"--version"}, dir.path(), dir.path());
  ASSERT_EQ(version.out.rfind("movitrax ", 0), 0u) << version.out;
  const std::string number = version.out.substr(9, version.out.find('\n') - 9);
  uint32_t parts[4] = {0, 0, 0, 0};
  ASSERT_GE(std::sscanf(number.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]), 2) << number;

  const Bytes resource = PeResource(exe, 16, 1);  // RT_VERSION
  ASSERT_FALSE(resource.empty()) << "no version resource";
  std::map<std::string, Bytes> blocks;
  ReadVersionBlocks(resource, 0, resource.size(), "", blocks);
  const Bytes& fixed = blocks["VS_VERSION_INFO"];
  ASSERT_EQ(fixed.size(), 52u);
  EXPECT_EQ(Le(fixed, 0, 4), 0xFEEF04BDu);
  for (const size_t at : {8, 16}) {  // the file's version, the product's
    EXPECT_EQ(Le(fixed, at, 4), parts[0] << 16 | parts[1]) << at;
    EXPECT_EQ(Le(fixed, at + 4, 4), parts[2] << 16 | parts[3]) << at;
  }
  EXPECT_EQ(Le(fixed, 32, 4), 0x40004u) << "for Windows NT";
  EXPECT_EQ(Le(fixed, 36, 4), 1u) << "an application";

  const Bytes licence = ts::ReadFile(MOVITRA_SOURCE_DIR "/LICENSE");
  const std::string holder = Text(licence).substr(0, Text(licence).find("\n\nPermission"));
  const size_t copyright = holder.find("Copyright");
  ASSERT_NE(copyright, std::string::npos) << holder;
  const std::string table = "VS_VERSION_INFO/StringFileInfo/040904B0/";
  const std::pair<std::string, std::string> strings[] = {
      {"ProductName", "Movitra"},
      {"FileDescription", "movitrax: GIF to SWF converter"},
      {"FileVersion", number},
      {"ProductVersion", number},
      {"OriginalFilename", "movitrax.exe"},
      {"LegalCopyright", holder.substr(copyright) + ". MIT License."},
  };
  for (const auto& [key, value] : strings) EXPECT_EQ(Text(blocks[table + key]), value) << key;
  // The language and code page of the strings' table: U.S. English, Unicode.
  EXPECT_EQ(blocks["VS_VERSION_INFO/VarFileInfo/Translation"], (Bytes{0x09, 0x04, 0xB0, 0x04}));

  const std::string manifest = Text(PeResource(exe, 24, 1));  // RT_MANIFEST, the program's own
  ASSERT_FALSE(manifest.empty()) << "no manifest";
  const char* const settings[] = {
      "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
      "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10 and 11
  };
  for (const char* setting : settings) EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  EXPECT_EQ(manifest.rfind("<?xml", 0), 0u) << "the manifest must begin with its XML declaration";
}

}  // namespace
