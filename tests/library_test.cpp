// libmovitra as a program meets it, through the public header and the
// shared library alone: every refusal and what it leaves behind, the movies
// held to the command line's bytes and words, the pixel budget, memory that
// runs out, and threads converting at once.
#include <grp.h>
#include <gtest/gtest.h>
#include <movitra/movitra.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Corpus.h"
#include "support/Files.h"
#include "support/ReferenceDecoder.h"
#include "support/GifBuilder.h"
#include "support/Process.h"
#include "support/SwfReader.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace ts = testsupport;
using ts::GifBuilder;

// The flags beside the command line's switches, in the order the switches
// are passed.
struct FlagSwitch {
  // The bit that SwitchesFor tests with a bitwise and, so a row stands for one flag of the mask.
  unsigned flag;
  const char* name;
};
const FlagSwitch kFlagSwitches[] = {{MOVITRA_TRIM, "/C"},          {MOVITRA_BORDER, "/B"}, {MOVITRA_BACKGROUND, "/G"},
                                    {MOVITRA_PLACE_OBJECT2, "/3"}, {MOVITRA_TIMING, "/T"}, {MOVITRA_LOOP, "/L"},
                                    {MOVITRA_SMALLEST, "/Z"}};
constexpr unsigned kAllFlags = MOVITRA_TRIM | MOVITRA_BORDER | MOVITRA_BACKGROUND | MOVITRA_PLACE_OBJECT2 |
                               MOVITRA_TIMING | MOVITRA_LOOP | MOVITRA_SMALLEST;
static_assert(kAllFlags == 127, "seven flags in the low bits: the combinations below count up to 127");
constexpr unsigned long long kDefaultBudget = 1ull << 34;

// Walks the table rather than the bits, so the switches come out in table order whatever the mask:
// MOVITRA_LOOP | MOVITRA_TRIM gives "/C", "/L". A mask of 0 gives an empty list.
std::vector<std::string> SwitchesFor(unsigned flags) {
  std::vector<std::string> switches;
  for (const FlagSwitch& s : kFlagSwitches) {
    if (flags & s.flag) switches.push_back(s.name);
  }
  return switches;
}

// Labels a failure with both forms of the mask: 63 reads "flags 63 (/C/B/G/3/T/L)" and 0 reads
// "flags 0 ()".
std::string FlagNames(unsigned flags) {
  std::string names = "flags " + std::to_string(flags) + " (";
  for (const std::string& s : SwitchesFor(flags)) names += s;
  return names + ")";
}

// What one call gave, copied out of the library's memory.
struct Result {
  int code = 1;  // no call yet
  Bytes movie;
  std::string warning;
  // Tells a NULL warning from an empty one, which would both leave the string above empty.
  bool hasWarning = false;
};

// A movie's fields, filled with values the call must overwrite.
movitra_movie Stale() {
  // Static storage keeps the two pointers valid after the return. They never came from the
  // library's allocator, so a movie that still holds them must not be passed to
  // movitra_movie_free; the callers check for that after a refusal.
  static unsigned char data[1];
  static char text[1];
  return movitra_movie{data, 123, text};
}

// All three fields count: a refused call that cleared the pointers but left the size of 123 from
// Stale would still fail here.
bool IsCleared(const movitra_movie& movie) {
  return movie.data == nullptr && movie.size == 0 && movie.warning == nullptr;
}

// Takes over what the call allocated: copies the movie and the warning into the Result, then gives
// the library's blocks back. A movie without data leaves r.movie empty, so a refusal passes
// through here as well.
Result Take(int code, movitra_movie& movie) {
  Result r;
  r.code = code;
  if (movie.data != nullptr) r.movie.assign(movie.data, movie.data + movie.size);
  r.hasWarning = movie.warning != nullptr;
  if (movie.warning != nullptr) r.warning = movie.warning;
  // Has to follow the copies above, since it releases both blocks and clears the fields they were
  // read through.
  movitra_movie_free(&movie);
  return r;
}

// Runs the options form of the in-memory call on a movie filled with stale values, so that a field
// the call forgets to set is noticed. A maxPixels of 0 asks for the default budget, not for a
// budget of nothing.
Result ConvertWithBudget(const Bytes& gif, unsigned flags, unsigned long long maxPixels) {
  const movitra_options options{sizeof(movitra_options), flags, maxPixels};
  movitra_movie movie = Stale();
  const int code = movitra_convert_opts(gif.data(), gif.size(), &options, &movie);
  // A refusal must have cleared the fields. If it did not, the function returns without Take,
  // because freeing would hand Stale's static arrays to the library.
  if (code != MOVITRA_OK && !IsCleared(movie)) {
    ADD_FAILURE() << "result " << code << " left the movie's fields as they were";
    return Result{code, {}, {}, false};
  }
  return Take(code, movie);
}

// The same steps through the plain call, which takes no budget. The budget test relies on this:
// where no limit is hit, its movies must equal the ones made here.
Result Convert(const Bytes& gif, unsigned flags) {
  movitra_movie movie = Stale();
  const int code = movitra_convert(gif.data(), gif.size(), flags, &movie);
  if (code != MOVITRA_OK && !IsCleared(movie)) {
    ADD_FAILURE() << "result " << code << " left the movie's fields as they were";
    return Result{code, {}, {}, false};
  }
  return Take(code, movie);
}

// The file call's result and its words (empty when it handed out none).
struct FileResult {
  // 1 is none of the library's results: the test of the words below expects "unknown error" for
  // it. A result that was never filled in therefore cannot pass for a success.
  int code = 1;
  std::string words;
  // Keeps "no words handed out" apart from "empty words handed out", which the tests treat as
  // different answers.
  bool hasWords = false;
};

// Set in a forked child, whose failed expectations nobody would see: it
// hands its findings back as text instead.
bool inChild = false;

// Makes the call twice, first with a place for the words and then without, and reports a
// difference between the two results. On success the movie is thus written twice to the same
// target. Raw pointers are taken so that a test can pass NULL for the input, the target or the
// options.
FileResult ConvertFile(const char* gif, const char* swf, const movitra_options* options) {
  char* const stale = Stale().warning;
  char* words = stale;
  FileResult r;
  r.code = movitra_convert_file_opts(gif, swf, options, &words);
  // The pointer still being the stale one means the call never set it. Returning here keeps the
  // static array away from movitra_free.
  if (words == stale) {
    if (!inChild) ADD_FAILURE() << "result " << r.code << " left the words as they were";
    // This text takes the place of the words, so that the fault also shows in a forked child,
    // where Describe carries it to the parent and the comparison there fails.
    r.words = "(the words as they were)";
    r.hasWords = true;
    return r;
  }
  r.hasWords = words != nullptr;
  // Copied before the release on the next line. A NULL needs no check there, as movitra_free
  // accepts it.
  if (words != nullptr) r.words = words;
  movitra_free(words);
  // Without a place for its words the call must fail or succeed alike.
  const int withoutWords = movitra_convert_file_opts(gif, swf, options, nullptr);
  if (withoutWords != r.code) {
    if (!inChild) ADD_FAILURE() << "without words: " << withoutWords << ", with them: " << r.code;
    // Appended to the words for the same reason as above: in a child the returned text is the one
    // trace of the mismatch.
    r.words += " (without words: " + std::to_string(withoutWords) + ")";
  }
  return r;
}

// The short form for tests that need neither NULL for the input or options nor a budget:
// max_pixels is 0, the default. A NULL swf still asks for the movie beside the input.
FileResult ConvertFile(const std::string& gif, const char* swf, unsigned flags) {
  const movitra_options options{sizeof(movitra_options), flags, 0};
  return ConvertFile(gif.c_str(), swf, &options);
}

// An 8x8 screen, a global table with a background colour, a loop count,
// delays that are no tenths of a second (/T), disposal, transparency and a
// frame smaller than the screen; `variant` moves and recolours the frames.
Bytes Animation(int variant, int frames = 4) {
  GifBuilder g;
  g.Header().Screen(8, 8, 2, 1).ColorTable({0x102030, 0x405060, 0x708090, 0xA0B0C0}, 2).Loop(variant % 3);
  // The first frame fills the whole 8x8 screen with one colour, so the smaller frames that follow
  // are drawn over known pixels.
  g.GraphicControl(0, 7 + variant, -1).Image(0, 0, 8, 8, ts::Solid(8, 8, uint8_t(variant % 4)));
  for (int k = 1; k < frames; ++k) {
    std::vector<uint8_t> indices(12);
    // Steps of 3 modulo 4 run through all four colours: with k = 1 and variant 0 the row starts 1,
    // 0, 3, 2. Another k or variant shifts the start, so neighbouring frames differ.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 3 + size_t(k + variant)) % 4);
    // The column and the row stay within 0 to 4 for a variant of 0 or more, so a 4x3 frame ends at
    // column 8 and row 7 at most and never leaves the screen. Frame k = 2 alone has a transparent
    // colour, index 3.
    g.GraphicControl(k % 4, 5 * k + variant, k == 2 ? 3 : -1).Image((k + variant) % 5, (2 * k) % 5, 4, 3, indices);
  }
  return g.Trailer().Bytes();
}

// A screen-sized image with uniform margins, for /C, and a transparent
// margin colour, for /B.
Bytes Margins() {
  // Everything starts as colour 2, the margin. The loops below then draw a checkerboard of colours
  // 0 and 1 in columns 4 to 8 and rows 3 to 6, which leaves margins of 4 on the left, 5 on the
  // right and 3 above and below.
  std::vector<uint8_t> pixels(14 * 10, 2);
  for (int y = 3; y < 7; ++y) {
    for (int x = 4; x < 9; ++x) pixels[size_t(y * 14 + x)] = uint8_t((x + y) % 2);
  }
  GifBuilder g;
  g.Header().Screen(14, 10, 2, 2).ColorTable({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 2);
  // The same pixels appear twice, first with the margin colour transparent and then with no
  // transparent colour, so both treatments of one margin are converted.
  g.GraphicControl(2, 20, 2).Image(0, 0, 14, 10, pixels);
  g.GraphicControl(1, 3, -1).Image(0, 0, 14, 10, pixels);
  return g.Trailer().Bytes();
}

// Its own colour table and interlaced rows.
Bytes LocalTable() {
  std::vector<uint8_t> pixels(6 * 9);
  // Eight colours over rows of six pixels make successive rows start with colours 0, 6, 4 and 2
  // before the pattern repeats. Interlaced rows put back in the wrong order would therefore give
  // another picture.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 8);
  ts::ImageOptions local;
  local.interlaced = true;
  // Three bits stand for a table of 2^3 = 8 colours, which must match the eight listed below and
  // the largest index, 7, used in the pixels.
  local.localBits = 3;
  local.localColors = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777};
  GifBuilder g;
  // The screen is declared without a global table and none is written, so the colours can come
  // only from the image's own table.
  g.Header("87a").Screen(6, 9, 0).Image(0, 0, 6, 9, pixels, local);
  return g.Trailer().Bytes();
}

// A five-frame animation without its last 12 bytes: the trailer and the end of the last frame are
// gone. It still converts, but with a warning, which makes it the usual input for tests that need
// a movie and a warning together. The animation must stay longer than 12 bytes, as the new size is
// an unsigned difference.
Bytes CutOff() {
  Bytes gif = Animation(2, 5);
  gif.resize(gif.size() - 12);
  return gif;
}

// The first image fills the 8-pixel screen. The second starts at column 9 and so lies wholly to
// its right; the conversion is expected to succeed with a warning.
Bytes RightOfScreen() {
  GifBuilder g;
  g.Header().Screen(8, 8, 1).ColorTable({0x000000, 0xFFFFFF}, 1);
  g.Image(0, 0, 8, 8, ts::Solid(8, 8, 1)).Image(9, 0, 2, 2, ts::Solid(2, 2, 0));
  return g.Trailer().Bytes();
}

// 65535 is the most that a GIF's 16-bit screen fields can hold. The product, 4,294,836,225 pixels,
// is still below kDefaultBudget, while the image itself is only 2x2.
Bytes ScreenPastTheLimit() {
  GifBuilder g;
  g.Header().Screen(65535, 65535, 1).ColorTable({0x000000, 0xFFFFFF}, 1).Image(0, 0, 2, 2, ts::Solid(2, 2, 1));
  return g.Trailer().Bytes();
}

struct Fixture {
  std::string name;  // as a file; the movie's name replaces its last three characters
  Bytes gif;
  // Means "converts with a warning", not "is refused": the combination test demands MOVITRA_OK for
  // each fixture and a warning exactly where this is true.
  bool damaged;
};

// Good and damaged GIFs, one of every name shape the file call handles.
std::vector<Fixture> Fixtures() {
  // The names vary the case of the ending, which also puts "Anim2.GIF" ahead of the lower-case
  // names in byte order. The last one holds just the three letters of the signature: that is
  // enough to count as a GIF and give a movie with a warning, while two bytes are refused as no
  // GIF.
  return {{"anim.gif", Animation(0), false},
          {"Anim2.GIF", Animation(1, 6), false},
          {"margins.Gif", Margins(), false},
          {"local.gif", LocalTable(), false},
          {"cut.gif", CutOff(), true},
          {"right.gif", RightOfScreen(), true},
          {"screen.gif", ScreenPastTheLimit(), true},
          {"signature.gif", {'G', 'I', 'F'}, true}};
}

// "Anim2.GIF" becomes "Anim2.swf". The name needs at least three characters, because the length is
// an unsigned difference.
std::string MovieName(const std::string& gif) { return gif.substr(0, gif.size() - 3) + "swf"; }

// Runs fn in a child process, as the user nobody when this one is root
// (root reads and writes past every permission), and hands back what it
// answered; "skip: ..." when the child could not become that user.
std::string InChild(const std::function<std::string()>& fn, bool asNobody) {
  // Made before the fork so that parent and child hold the two ends of the same pipe.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "skip: no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "skip: no fork";
  if (pid == 0) {
    // Changes the child's copy of the variable; the parent goes on reporting through the test
    // framework.
    inChild = true;
    close(pipeFds[0]);
    std::string answer;
    // The order matters: groups first, then the group ids, the user id last, since a process that
    // has given up root may no longer change its groups. A child that does not run as root skips
    // all this and calls fn as the user it is.
    if (asNobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) {
      answer = "skip: cannot become nobody";
    } else {
      answer = fn();
    }
    // write may take fewer bytes than offered, so the loop goes on from what has been sent. An
    // error ends it and leaves a shortened answer, which the parent then compares as it is.
    for (size_t done = 0; done < answer.size();) {
      const ssize_t n = write(pipeFds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // Leaves at once, without running exit handlers or flushing the output buffers copied from the
    // parent, which would otherwise print the parent's pending text a second time.
    _exit(0);
  }
  // The parent has to close its own writing end: while any copy is open, read waits for more
  // instead of reporting the end, and the loop below would hang.
  close(pipeFds[1]);
  std::string answer;
  char buffer[4096];
  // Reads to the end before waiting for the child. The other way round, an answer larger than the
  // pipe holds would block the child in write while the parent waited for it to exit.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash or a kill by a signal becomes a text that matches no expected answer and does not
  // begin with "skip: ", so the test fails rather than being skipped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended with status " + std::to_string(status);
  return answer;
}

// One line per result that can cross the pipe and be compared as text: success without words is "0
// NULL", while words appear in brackets, so an empty string shows as " []" and differs from NULL.
std::string Describe(const FileResult& r) {
  return std::to_string(r.code) + (r.hasWords ? " [" + r.words + "]" : " NULL");
}

// ---------------------------------------------------------------------------
// Refusals of the in-memory call.

TEST(Library, RefusalsLeaveTheMovieEmpty) {
  const Bytes gif = Animation(0);
  const Bytes zip = {'P', 'K', 3, 4, 20, 0};
  const Bytes lower = {'g', 'i', 'f', '8', '9', 'a'};
  struct Larger {  // what a later version's options may look like
    movitra_options options;
    unsigned long long more;
  };
  const auto withOptions = [](const Bytes& bytes, movitra_options options) {
    return [bytes, options](movitra_movie* movie) {
      return movitra_convert_opts(bytes.data(), bytes.size(), &options, movie);
    };
  };
  struct Case {
    const char* name;
    std::function<int(movitra_movie*)> call;
    int expected;
  };
  const std::vector<Case> cases = {
      {"NULL GIF with a size", [](movitra_movie* m) { return movitra_convert(nullptr, 10, 0, m); }, MOVITRA_EINVAL},
      {"NULL GIF, size 0: empty", [](movitra_movie* m) { return movitra_convert(nullptr, 0, 0, m); }, MOVITRA_ENOTGIF},
      {"the first unknown flag", [&](movitra_movie* m) { return movitra_convert(gif.data(), gif.size(), 1u << 7, m); },
       MOVITRA_EINVAL},
      {"the top flag", [&](movitra_movie* m) { return movitra_convert(gif.data(), gif.size(), 1u << 31, m); },
       MOVITRA_EINVAL},
      {"every flag and one more",
       [&](movitra_movie* m) { return movitra_convert(gif.data(), gif.size(), kAllFlags | 1u << 8, m); },
       MOVITRA_EINVAL},
      {"options NULL", [&](movitra_movie* m) { return movitra_convert_opts(gif.data(), gif.size(), nullptr, m); },
       MOVITRA_EINVAL},
      {"options one byte short", withOptions(gif, {sizeof(movitra_options) - 1, 0, 0}), MOVITRA_EINVAL},
      {"options of size 0", withOptions(gif, {0, 0, 0}), MOVITRA_EINVAL},
      {"an unknown flag in the options", withOptions(gif, {sizeof(movitra_options), 1u << 7, 0}), MOVITRA_EINVAL},
      {"max_pixels just above 2^34", withOptions(gif, {sizeof(movitra_options), 0, kDefaultBudget + 1}),
       MOVITRA_EINVAL},
      {"max_pixels at its largest", withOptions(gif, {sizeof(movitra_options), 0, ULLONG_MAX}), MOVITRA_EINVAL},
      {"empty", [&](movitra_movie* m) { return movitra_convert(gif.data(), 0, 0, m); }, MOVITRA_ENOTGIF},
      {"two bytes of a signature", [&](movitra_movie* m) { return movitra_convert(gif.data(), 2, 0, m); },
       MOVITRA_ENOTGIF},
      {"a zip file", [&](movitra_movie* m) { return movitra_convert(zip.data(), zip.size(), 0, m); }, MOVITRA_ENOTGIF},
      {"a signature in lower case",
       [&](movitra_movie* m) { return movitra_convert(lower.data(), lower.size(), kAllFlags, m); }, MOVITRA_ENOTGIF},
      // The edges that are accepted, so that the refusals above are the
      // values themselves and not the calls.
      {"max_pixels of 2^34", withOptions(gif, {sizeof(movitra_options), 0, kDefaultBudget}), MOVITRA_OK},
      {"options larger than this version's",
       [&](movitra_movie* m) {
         Larger larger{{sizeof(Larger), kAllFlags, 0}, 0};
         return movitra_convert_opts(gif.data(), gif.size(), &larger.options, m);
       },
       MOVITRA_OK},
      {"every flag", [&](movitra_movie* m) { return movitra_convert(gif.data(), gif.size(), kAllFlags, m); },
       MOVITRA_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    movitra_movie movie = Stale();
    EXPECT_EQ(c.call(&movie), c.expected);
    if (c.expected == MOVITRA_OK) {
      EXPECT_NE(movie.data, nullptr);
      EXPECT_GT(movie.size, 20u);
      movitra_movie_free(&movie);
    } else {
      EXPECT_TRUE(IsCleared(movie));
    }
  }
  EXPECT_EQ(movitra_convert(gif.data(), gif.size(), 0, nullptr), MOVITRA_EINVAL);
  const movitra_options options{sizeof(movitra_options), 0, 0};
  EXPECT_EQ(movitra_convert_opts(gif.data(), gif.size(), &options, nullptr), MOVITRA_EINVAL);
}

// Covers the three states without blocks to release: a zeroed struct, a NULL pointer and a movie
// that was freed before. The last works because movitra_movie_free clears the fields, which is
// checked after each call.
TEST(Library, FreeingIsSafeOnEveryEmptyMovie) {
  movitra_movie zeroed{nullptr, 0, nullptr};
  movitra_movie_free(&zeroed);
  EXPECT_TRUE(IsCleared(zeroed));
  movitra_movie_free(nullptr);
  movitra_free(nullptr);
  // A movie with a warning: both of its blocks go, and a second free finds
  // nothing left to give back (the sanitizer build would see a double one).
  const Bytes cut = CutOff();
  movitra_movie movie{nullptr, 0, nullptr};
  // The cut-off GIF is used because it gives both blocks, data and warning. Both are asserted
  // first, as otherwise the frees below would prove nothing.
  ASSERT_EQ(movitra_convert(cut.data(), cut.size(), 0, &movie), MOVITRA_OK);
  ASSERT_NE(movie.data, nullptr);
  ASSERT_NE(movie.warning, nullptr);
  movitra_movie_free(&movie);
  EXPECT_TRUE(IsCleared(movie));
  movitra_movie_free(&movie);
  EXPECT_TRUE(IsCleared(movie));
}

TEST(Library, EveryResultHasItsOwnWords) {
  const int codes[] = {MOVITRA_OK,     MOVITRA_ENOTGIF, MOVITRA_EREAD,    MOVITRA_EWRITE,
                       MOVITRA_EINVAL, MOVITRA_ENOMEM,  MOVITRA_ETOOLARGE};
  const std::string unknown = movitra_strerror(42);
  EXPECT_EQ(unknown, "unknown error");
  // With the unknown text already in the set, the insert below fails both for two results that
  // share their words and for a result that has none of its own.
  std::set<std::string> seen = {unknown};
  for (const int code : codes) {
    const char* words = movitra_strerror(code);
    ASSERT_NE(words, nullptr) << code;
    const std::string text = words;
    EXPECT_FALSE(text.empty()) << code;
    // The words get placed inside one-line messages to which the caller adds the newline, as the
    // two consumer programs do.
    EXPECT_EQ(text.find('\n'), std::string::npos) << code;
    EXPECT_TRUE(seen.insert(text).second) << code << ": \"" << text << "\" is another result's, or unknown's";
  }
  // The same words the command line and the file call give.
  EXPECT_STREQ(movitra_strerror(MOVITRA_ENOTGIF), "not a GIF file");
  EXPECT_STREQ(movitra_strerror(MOVITRA_ENOMEM), "not enough memory");
  // Values on both sides of zero, near it and at the ends of int: a lookup by index without a
  // range check would read outside its table for them.
  for (const int other : {1, 42, -7, 7, INT_MIN, INT_MAX, -100}) {
    ASSERT_NE(movitra_strerror(other), nullptr) << other;
    EXPECT_EQ(movitra_strerror(other), unknown) << other;
  }
}

// Three sources must agree: the version this test was built to expect, the library's own answer
// and the command line's. The last is compared as whole output, so it may print nothing beside its
// name, the version and a newline.
TEST(Library, VersionIsTheProjects) {
  ASSERT_NE(movitra_version(), nullptr);
  EXPECT_STREQ(movitra_version(), MOVITRA_EXPECTED_VERSION);
  const ts::ProcessResult cli = ts::RunProcess({MOVITRAX_PATH, "--version"}, "");
  EXPECT_EQ(cli.out, std::string("movitrax ") + movitra_version() + "\n");
}

// The switches by their command-line names: each name its flag, in any
// case and spacing, the last of /2 and /3 winning; anything else, the
// command line's own switches among it, refused with the flags untouched.
TEST(Library, SwitchesParseByName) {
  EXPECT_STREQ(movitra_switch_names(), "/C /B /G /2 /3 /T /L /Z");
  struct Case {
    const char* text;
    int result;
    unsigned flags;
  };
  const unsigned kUntouched = 0xDEAD;
  const Case cases[] = {
      {"/C /B /G /3 /T /L /Z", MOVITRA_OK, kAllFlags},
      {"/z", MOVITRA_OK, MOVITRA_SMALLEST},
      {"/t /l", MOVITRA_OK, MOVITRA_TIMING | MOVITRA_LOOP},
      {" \t/C\n /b  ", MOVITRA_OK, MOVITRA_TRIM | MOVITRA_BORDER},
      {"", MOVITRA_OK, 0},
      {"/3 /2", MOVITRA_OK, 0},
      {"/2 /3", MOVITRA_OK, MOVITRA_PLACE_OBJECT2},
      {"/2", MOVITRA_OK, 0},
      {"/T /T", MOVITRA_OK, MOVITRA_TIMING},
      {"/Q", MOVITRA_EINVAL, kUntouched},
      {"/T /O:movies", MOVITRA_EINVAL, kUntouched},
      {"/T/L", MOVITRA_EINVAL, kUntouched},
      {"/X", MOVITRA_EINVAL, kUntouched},
      {"-t", MOVITRA_EINVAL, kUntouched},
      {"T", MOVITRA_EINVAL, kUntouched},
  };
  for (const Case& c : cases) {
    unsigned flags = kUntouched;
    EXPECT_EQ(movitra_parse_switches(c.text, &flags), c.result) << '"' << c.text << '"';
    EXPECT_EQ(flags, c.flags) << '"' << c.text << '"';
  }
  unsigned flags = 0;
  EXPECT_EQ(movitra_parse_switches(nullptr, &flags), MOVITRA_EINVAL);
  EXPECT_EQ(movitra_parse_switches("/T", nullptr), MOVITRA_EINVAL);
  // Every name that the list gives parses, and what it gives a conversion takes.
  std::istringstream names(movitra_switch_names());
  for (std::string name; names >> name;) {
    ASSERT_EQ(movitra_parse_switches(name.c_str(), &flags), MOVITRA_OK) << name;
    EXPECT_EQ(flags & ~kAllFlags, 0u) << name;
  }
}

// ---------------------------------------------------------------------------
// Refusals of the file call: the result, the words, and a folder left as it
// was (no temporary file, an existing target untouched).

class LibraryFiles : public ::testing::Test {
 protected:
  // picture.png holds a valid animation, so a refusal of it is down to its name alone. blocked.swf
  // is a folder with a file inside, which would reveal an attempt to clear the target's place. A
  // name added here must be added to the list in ExpectUntouched too.
  void SetUp() override {
    ASSERT_TRUE(ts::WriteFile(W("a.gif"), Animation(0)));
    ASSERT_TRUE(ts::WriteFile(W("picture.png"), Animation(0)));
    ASSERT_TRUE(ts::WriteFile(W("zip.gif"), Bytes{'P', 'K', 3, 4}));
    ASSERT_TRUE(ts::WriteFile(W("empty.gif"), Bytes{}));
    ASSERT_TRUE(ts::WriteFile(W("earlier.swf"), std::string("earlier")));
    ASSERT_EQ(mkdir(W("folder.gif").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(W("blocked.swf").c_str(), 0755), 0);
    ASSERT_TRUE(ts::WriteFile(W("blocked.swf/inside"), std::string("kept")));
  }

  std::string W(const std::string& name) const { return dir_.File(name); }

  // Nothing added, nothing removed, nothing changed.
  void ExpectUntouched() {
    // The listing is compared as a whole, so a temporary file left behind fails here just as a
    // missing file does. The names are in byte order.
    EXPECT_EQ(ts::ListDir(dir_.path()), (std::vector<std::string>{"a.gif", "blocked.swf", "earlier.swf", "empty.gif",
                                                                  "folder.gif", "picture.png", "zip.gif"}));
    // The listing shows names only, so the contents of the existing target are compared
    // separately.
    EXPECT_EQ(ts::ReadFile(W("earlier.swf")), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_EQ(ts::ListDir(W("blocked.swf")), std::vector<std::string>{"inside"});
    EXPECT_EQ(ts::ReadFile(W("blocked.swf/inside")), (Bytes{'k', 'e', 'p', 't'}));
  }

  // The framework builds a new fixture object for each test, so no test sees the files another one
  // changed.
  ts::TempDir dir_;
};

TEST_F(LibraryFiles, RefusalsNameTheFaultAndLeaveTheFolderAsItWas) {
  const std::string earlier = W("earlier.swf");
  const std::string notFound = std::strerror(ENOENT);
  const std::string isAFolder = std::strerror(EISDIR);
  const movitra_options plain{sizeof(movitra_options), 0, 0};
  struct Case {
    const char* name;
    std::string gif;
    bool nullGif;
    std::string swf;  // "" for NULL
    movitra_options options;
    bool nullOptions;
    int expected;
    std::string words;  // "" for none
  };
  const std::vector<Case> cases = {
      {"missing input", W("missing.gif"), false, earlier, plain, false, MOVITRA_EREAD,
       "cannot convert " + W("missing.gif") + ": " + notFound},
      {"a folder as input", W("folder.gif"), false, earlier, plain, false, MOVITRA_EREAD,
       "cannot convert " + W("folder.gif") + ": " + isAFolder},
      {"not a GIF", W("zip.gif"), false, earlier, plain, false, MOVITRA_ENOTGIF,
       "cannot convert " + W("zip.gif") + ": not a GIF file"},
      {"empty", W("empty.gif"), false, earlier, plain, false, MOVITRA_ENOTGIF,
       "cannot convert " + W("empty.gif") + ": not a GIF file"},
      // Wrong arguments: which, and why.
      {"beside an input whose name does not end in gif", W("picture.png"), false, "", plain, false, MOVITRA_EINVAL,
       "swf_path is needed, since gif_path does not end in gif: " + W("picture.png")},
      {"NULL input", "", true, earlier, plain, false, MOVITRA_EINVAL, "gif_path is NULL"},
      {"options NULL", W("a.gif"), false, earlier, plain, true, MOVITRA_EINVAL, "options is NULL"},
      {"options too small", W("a.gif"), false, earlier, {sizeof(movitra_options) - 1, 0, 0}, false, MOVITRA_EINVAL,
       "options->size is " + std::to_string(sizeof(movitra_options) - 1) + ", less than this version's " +
           std::to_string(sizeof(movitra_options))},
      {"an unknown flag", W("a.gif"), false, earlier, {sizeof(movitra_options), 1u << 31, 0}, false, MOVITRA_EINVAL,
       "flags holds bits the library does not know (2147483648)"},
      {"max_pixels above 2^34", W("a.gif"), false, earlier, {sizeof(movitra_options), 0, kDefaultBudget + 1}, false,
       MOVITRA_EINVAL, "max_pixels is 17179869185, more than 2^34"},
      {"output folder missing", W("a.gif"), false, W("missing/a.swf"), plain, false, MOVITRA_EWRITE,
       "cannot write " + W("missing/a.swf") + ": " + notFound},
      {"a folder in the target's place", W("a.gif"), false, W("blocked.swf"), plain, false, MOVITRA_EWRITE,
       "cannot write " + W("blocked.swf") + ": " + isAFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileResult r = ConvertFile(c.nullGif ? nullptr : c.gif.c_str(), c.swf.empty() ? nullptr : c.swf.c_str(),
                                     c.nullOptions ? nullptr : &c.options);
    EXPECT_EQ(r.code, c.expected);
    EXPECT_EQ(r.hasWords, !c.words.empty()) << r.words;
    EXPECT_EQ(r.words, c.words);
    ExpectUntouched();
  }
  EXPECT_EQ(movitra_convert_file(nullptr, nullptr, 0, nullptr), MOVITRA_EINVAL);
  // The inputs of the write failures are good: beside them they convert.
  EXPECT_EQ(ConvertFile(W("a.gif"), W("earlier.swf").c_str(), 0).code, MOVITRA_OK);
}

// Permissions hold only for an ordinary user: as root the calls run in a
// child that has become nobody. A readable input into a writable folder
// works there first, so that a failure is the permission's.
TEST_F(LibraryFiles, PermissionsRefuseTheInputOrTheOutput) {
  // mkdir's mode is reduced by the process's umask, so chmod follows to set the exact one.
  ASSERT_EQ(mkdir(W("open").c_str(), 0755), 0);
  ASSERT_EQ(chmod(W("open").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(W("readonly").c_str(), 0755), 0);
  ASSERT_TRUE(ts::WriteFile(W("readonly/a.swf"), std::string("earlier")));
  // Comes after a.swf is written, since an ordinary user could not create it in a folder without
  // write permission. Replacing a file by renaming needs that permission on the folder, not on the
  // file.
  ASSERT_EQ(chmod(W("readonly").c_str(), 0555), 0);
  ASSERT_TRUE(ts::WriteFile(W("locked.gif"), Animation(1)));
  ASSERT_EQ(chmod(W("locked.gif").c_str(), 0), 0);
  // Lets the other user into the temporary folder. It is made writable too, so that the call with
  // locked.gif, whose target lies here, can fail for the input's sake alone.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  const std::string denied = std::strerror(EACCES);
  const std::string answer = InChild(
      [&] {
        return Describe(ConvertFile(W("a.gif"), W("open/a.swf").c_str(), 0)) + "\n" +
               Describe(ConvertFile(W("locked.gif"), W("earlier.swf").c_str(), 0)) + "\n" +
               Describe(ConvertFile(W("a.gif"), W("readonly/a.swf").c_str(), 0)) + "\n";
      },
      true);
  if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer;
  // Some environments let even an ordinary user read a file of mode 0; there the expected refusals
  // cannot occur.
  if (geteuid() != 0 && access(W("locked.gif").c_str(), R_OK) == 0) GTEST_SKIP() << "permissions are not enforced";
  EXPECT_EQ(answer, Describe({MOVITRA_OK, "", false}) + "\n" +
                        Describe({MOVITRA_EREAD, "cannot convert " + W("locked.gif") + ": " + denied, true}) + "\n" +
                        Describe({MOVITRA_EWRITE, "cannot write " + W("readonly/a.swf") + ": " + denied, true}) + "\n");
  // The child wrote the file and the parent converts the same GIF in memory, so this also shows
  // that the movie does not depend on the user it was made by.
  EXPECT_EQ(ts::ReadFile(W("open/a.swf")), Convert(Animation(0), 0).movie);
  EXPECT_EQ(ts::ListDir(W("readonly")), std::vector<std::string>{"a.swf"});
  EXPECT_EQ(ts::ReadFile(W("readonly/a.swf")), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  // The three additions are removed first because ExpectUntouched accepts exactly the names that
  // SetUp made.
  ASSERT_TRUE(ts::RemoveTree(W("open")));
  ASSERT_TRUE(ts::RemoveTree(W("readonly")));
  ASSERT_TRUE(ts::RemoveTree(W("locked.gif")));
  ExpectUntouched();
}

// The target is replaced whole, by renaming: a second link to the old one
// still shows the old bytes, and no temporary file stays.
TEST_F(LibraryFiles, MovieReplacesAnExistingTargetWhole) {
  // A hard link is a second name for the same file. Writing into the target in place would change
  // what both names show; renaming a new file over it leaves this one with the old contents.
  ASSERT_EQ(link(W("earlier.swf").c_str(), W("link").c_str()), 0);
  const FileResult r = ConvertFile(W("a.gif"), W("earlier.swf").c_str(), MOVITRA_TIMING);
  EXPECT_EQ(r.code, MOVITRA_OK);
  EXPECT_FALSE(r.hasWords);
  EXPECT_EQ(ts::ReadFile(W("earlier.swf")), Convert(Animation(0), MOVITRA_TIMING).movie);
  EXPECT_EQ(ts::ReadFile(W("link")), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  EXPECT_EQ(ts::ListDir(dir_.path()), (std::vector<std::string>{"a.gif", "blocked.swf", "earlier.swf", "empty.gif",
                                                                "folder.gif", "link", "picture.png", "zip.gif"}));
}

// ---------------------------------------------------------------------------
// The movie's facts (since 1.3), in memory and from file to file.

// What the movie says of itself, read back, as the facts would give it; the
// images and the loop count are the GIF's, as the plain reference decoder
// finds them.
movitra_facts FactsOfMovie(const Bytes& movie, const ts::ReferenceGif& reference) {
  ts::SwfMovie swf;
  std::string error;
  EXPECT_TRUE(ts::ParseSwf(movie, swf, error)) << error;
  movitra_facts facts{};
  facts.size = sizeof facts;
  facts.width = unsigned(swf.frame.xMax / 20);
  facts.height = unsigned(swf.frame.yMax / 20);
  facts.frames = swf.frameCount;
  facts.images = unsigned(reference.images.size());
  facts.rate = swf.frameRateRaw / 256.0;
  facts.loops = reference.loopCount;
  facts.bytes = movie.size();
  return facts;
}

std::string Describe(const movitra_facts& f) {
  return std::to_string(f.width) + "x" + std::to_string(f.height) + ", " + std::to_string(f.frames) + " frames at " +
         std::to_string(f.rate) + ", " + std::to_string(f.images) + " images, loops " + std::to_string(f.loops) + ", " +
         std::to_string(f.bytes) + " bytes, os_error " + std::to_string(f.os_error);
}

// Every corpus file under several flag sets: the facts are what its movie
// says, from memory and from file to file alike.
TEST(Library, FactsAreWhatTheMovieSays) {
  SKIP_WITHOUT_CORPUS();
  const ts::TempDir dir;
  int files = 0;
  for (const std::string& name : CorpusGifs()) {
    const Bytes gif = ts::ReadFile(CorpusDir() + "/" + name);
    const ts::ReferenceGif reference = ts::ReferenceDecode(gif);
    for (const unsigned flags : {0u, unsigned(MOVITRA_TIMING | MOVITRA_LOOP | MOVITRA_TRIM)}) {
      SCOPED_TRACE(name + ", " + FlagNames(flags));
      const movitra_options options{sizeof(movitra_options), flags, 0};
      movitra_movie movie{};
      movitra_facts facts{};
      facts.size = sizeof facts;
      const int code = movitra_convert_facts(gif.data(), gif.size(), &options, &movie, &facts);
      if (code != MOVITRA_OK) {
        EXPECT_EQ(code, MOVITRA_ENOTGIF);
        EXPECT_EQ(Describe(facts), Describe(movitra_facts{sizeof facts, 0, 0, 0, 0, 0.0, 0, 0, 0}));
        continue;
      }
      const Bytes bytes(movie.data, movie.data + movie.size);
      movitra_movie_free(&movie);
      EXPECT_EQ(Describe(facts), Describe(FactsOfMovie(bytes, reference)));
      // The file call, for every seventh file.
      if (++files % 7 != 0) continue;
      ASSERT_TRUE(ts::WriteFile(dir.File("in.gif"), gif));
      movitra_facts fromFile{};
      fromFile.size = sizeof fromFile;
      char* words = nullptr;
      ASSERT_EQ(movitra_convert_file_facts(dir.File("in.gif").c_str(), nullptr, &options, &words, &fromFile), MOVITRA_OK);
      movitra_free(words);
      EXPECT_EQ(Describe(fromFile), Describe(facts));
      EXPECT_EQ(ts::ReadFile(dir.File("in.swf")), bytes);
    }
  }
}

// On failure only the system's error: the read's or the write's errno, 0
// for what no system call failed in; a facts struct too small, and NULL
// facts, as the other arguments.
TEST_F(LibraryFiles, FactsOfFailuresCarryTheSystemsError) {
  const movitra_options plain{sizeof(movitra_options), 0, 0};
  struct Case {
    const char* name;
    std::string gif, swf;
    int code, osError;
  };
  const Case cases[] = {
      {"missing input", W("missing.gif"), W("x.swf"), MOVITRA_EREAD, ENOENT},
      {"a folder as input", W("folder.gif"), W("x.swf"), MOVITRA_EREAD, EISDIR},
      {"not a GIF", W("zip.gif"), W("x.swf"), MOVITRA_ENOTGIF, 0},
      {"a folder in the target's place", W("a.gif"), W("blocked.swf"), MOVITRA_EWRITE, EISDIR},
      {"the output folder missing", W("a.gif"), W("missing/a.swf"), MOVITRA_EWRITE, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    movitra_facts facts{};
    facts.size = sizeof facts;
    facts.width = 99;
    char* words = nullptr;
    EXPECT_EQ(movitra_convert_file_facts(c.gif.c_str(), c.swf.c_str(), &plain, &words, &facts), c.code);
    movitra_free(words);
    EXPECT_EQ(Describe(facts), Describe(movitra_facts{sizeof facts, 0, 0, 0, 0, 0.0, 0, 0, c.osError}));
  }
  movitra_facts small{};
  small.size = sizeof small - 1;
  char* words = nullptr;
  EXPECT_EQ(movitra_convert_file_facts(W("a.gif").c_str(), W("x.swf").c_str(), &plain, &words, &small), MOVITRA_EINVAL);
  EXPECT_STREQ(words, ("facts->size is " + std::to_string(sizeof small - 1) + ", less than this version's " +
                       std::to_string(sizeof small))
                          .c_str());
  movitra_free(words);
  const Bytes gif = Animation(1);
  movitra_movie movie{};
  EXPECT_EQ(movitra_convert_facts(gif.data(), gif.size(), &plain, &movie, &small), MOVITRA_EINVAL);
  EXPECT_EQ(movie.data, nullptr);
  EXPECT_EQ(movitra_convert_facts(gif.data(), gif.size(), &plain, &movie, nullptr), MOVITRA_OK);
  movitra_movie_free(&movie);
  ExpectUntouched();
}

// A program built against the 1.2 header runs against this library with
// 1.2's results: the command line's movies.
TEST(Library, ProgramOfTheLastVersionRunsAsItDid) {
  const ts::TempDir dir;
  std::vector<std::string> args = {MOVITRA_CONSUMER_1_2, std::to_string(MOVITRA_TIMING | MOVITRA_TRIM), dir.path()};
  for (const Fixture& f : Fixtures()) {
    ASSERT_TRUE(ts::WriteFile(dir.File(f.name), f.gif));
    args.push_back(dir.File(f.name));
  }
  const ts::ProcessResult old = ts::RunProcess(args, dir.path());
  EXPECT_EQ(old.exitCode, 0) << old.err;
  for (const Fixture& f : Fixtures()) {
    const Bytes made = ts::ReadFile(dir.File(MovieName(f.name)));
    ASSERT_EQ(ts::RunProcess({MOVITRAX_PATH, f.name, "/T", "/C", "/Q"}, dir.path()).exitCode, 0);
    EXPECT_TRUE(ts::ReadFile(dir.File(MovieName(f.name))) == made) << f.name;
  }
}

// ---------------------------------------------------------------------------
// Movies: the command line's bytes and words for every combination of the
// flags, in memory and from file to file.

TEST(Library, MoviesAreTheCommandLinesForEveryFlagCombination) {
  const std::vector<Fixture> fixtures = Fixtures();
  const ts::TempDir dir;
  const std::string in = dir.File("in");
  ASSERT_EQ(mkdir(in.c_str(), 0755), 0);
  std::vector<std::string> names;
  for (const Fixture& f : fixtures) names.push_back(f.name);
  names.push_back("zip.gif");             // refused by both
  std::sort(names.begin(), names.end());  // the command line's order
  for (const Fixture& f : fixtures) ASSERT_TRUE(ts::WriteFile(in + "/" + f.name, f.gif));
  ASSERT_TRUE(ts::WriteFile(in + "/zip.gif", Bytes{'P', 'K', 3, 4}));
  // One row for each mask from 0 to 63. Refused inputs are not stored, so a position within a row
  // means the same fixture in all of them.
  std::vector<std::vector<Bytes>> movies(kAllFlags + 1);  // by flags, then by name
  for (unsigned flags = 0; flags <= kAllFlags; ++flags) {
    SCOPED_TRACE(FlagNames(flags));
    const std::string out = dir.File("out" + std::to_string(flags));
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    std::vector<std::string> args = {MOVITRAX_PATH, in + "/*"};
    for (const std::string& s : SwitchesFor(flags)) args.push_back(s);
    // The command line writes to a folder of its own, because the file call below puts its movies
    // beside the inputs under the same names.
    args.push_back("/O:" + out);
    const ts::ProcessResult cli = ts::RunProcess(args, dir.path());
    EXPECT_EQ(cli.exitCode, 6) << "zip.gif is refused";
    // Built from the library's words in the order of the sorted names and later compared with
    // everything the command line wrote to standard error, so an extra line or a changed order
    // fails as well.
    std::string expectedErr;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string gif = in + "/" + name;
      const Result memory = Convert(ts::ReadFile(gif), flags);
      const FileResult file = ConvertFile(gif, nullptr, flags);
      if (name == "zip.gif") {
        EXPECT_EQ(memory.code, MOVITRA_ENOTGIF);
        EXPECT_EQ(file.code, MOVITRA_ENOTGIF);
        // The file call's error already says "cannot convert" and the path, so just the prefix is
        // added. A warning is the bare message, which is why the path is put in front of it
        // further down.
        expectedErr += "Error: " + file.words + "\n";
        EXPECT_FALSE(ts::FileExists(in + "/zip.swf"));
        continue;
      }
      // The search always finds an entry: names holds the fixtures and zip.gif, and zip.gif has
      // been dealt with above.
      const bool damaged =
          std::find_if(fixtures.begin(), fixtures.end(), [&](const Fixture& f) { return f.name == name; })->damaged;
      ASSERT_EQ(memory.code, MOVITRA_OK);
      EXPECT_EQ(memory.hasWarning, damaged) << memory.warning;
      if (memory.hasWarning) expectedErr += "Warning: " + gif + ": " + memory.warning + "\n";
      EXPECT_EQ(file.code, MOVITRA_OK);
      EXPECT_EQ(file.words, memory.warning);
      EXPECT_EQ(file.hasWords, memory.hasWarning);
      const std::string beside = in + "/" + MovieName(name);
      EXPECT_TRUE(ts::ReadFile(beside) == memory.movie) << "the file call's movie, beside the input";
      EXPECT_TRUE(ts::ReadFile(out + "/" + MovieName(name)) == memory.movie) << "the command line's movie";
      // Removed before the next mask, so that a movie left from this round cannot be mistaken for
      // a new one and the listing at the end shows just the inputs.
      ASSERT_TRUE(ts::RemoveTree(beside));
      movies[flags].push_back(memory.movie);
    }
    EXPECT_EQ(cli.err, expectedErr);
    ASSERT_TRUE(ts::RemoveTree(out));
  }
  // Whatever the other flags, each one changes some movie: every switch
  // reached the command line and every flag the library.
  for (unsigned flags = 0; flags <= kAllFlags; ++flags) {
    for (const FlagSwitch& s : kFlagSwitches) {
      // Each pair is compared once, from the mask without the flag. With six single-bit flags that
      // is 6 x 32 = 192 comparisons, and adding a flag never leads past 63, the last row.
      if ((flags & s.flag) != 0) continue;
      // Compares the movies of all fixtures together, so one that differs is enough. A fixture
      // that shows the effect of some flag cannot be dropped without another to replace it.
      EXPECT_NE(movies[flags], movies[flags | s.flag]) << FlagNames(flags) << " and " << s.name;
    }
  }
  names.erase(std::remove(names.begin(), names.end(), "zip.gif"), names.end());
  std::sort(names.begin(), names.end());
  std::vector<std::string> left = ts::ListDir(in);
  left.erase(std::remove(left.begin(), left.end(), "zip.gif"), left.end());
  EXPECT_EQ(left, names) << "no movie or temporary file left beside the inputs";
}

// ---------------------------------------------------------------------------
// The pixel budget.

size_t BitmapCount(const Bytes& movie) {
  ts::SwfMovie swf;
  std::string error;
  // EXPECT rather than ASSERT, since ASSERT returns from the function without a value and this one
  // has to return a count.
  EXPECT_TRUE(ts::ParseSwf(movie, swf, error)) << error;
  EXPECT_TRUE(ts::CheckMovie(swf, error)) << error;
  size_t count = 0;
  for (const ts::SwfTag& tag : swf.tags) {
    // The comparison adds 1 for a bitmap tag of either kind and 0 for others. The tests use the
    // sum as the number of images that made it into the movie.
    count += tag.code == ts::kTagDefineBitsLossless || tag.code == ts::kTagDefineBitsLossless2;
  }
  return count;
}

// Runs each budget through the in-memory call and the file call, with no flags and with all of
// them. Passing the budget is a success with a shorter movie and a warning, not an error.
TEST(Library, PixelBudgetEndsTheMovieBeforeTheImageThatPassesIt) {
  // 100 pixels, then 4 x 4 clipped to 2 x 2, then 2 x 2: 108 in all.
  GifBuilder budgeted;
  budgeted.Header().Screen(10, 10, 1).ColorTable({0x000000, 0xFFFFFF}, 1);
  budgeted.Image(0, 0, 10, 10, ts::Solid(10, 10, 1)).Image(8, 8, 4, 4, ts::Solid(4, 4, 0));
  const Bytes gif = budgeted.Image(0, 0, 2, 2, ts::Solid(2, 2, 0)).Trailer().Bytes();
  GifBuilder large;
  // An image of 4 pixels on a screen of 10,000: its rows below show that the screen is held
  // against the budget on its own, however small the image.
  large.Header().Screen(100, 100, 1).ColorTable({0x000000, 0xFFFFFF}, 1).Image(0, 0, 2, 2, ts::Solid(2, 2, 1));
  const Bytes largeScreen = large.Trailer().Bytes();
  const Result whole = Convert(gif, 0);
  ASSERT_EQ(whole.code, MOVITRA_OK);
  ASSERT_EQ(BitmapCount(whole.movie), 3u);
  struct Case {
    // A reference, so the two GIFs declared above must outlive the table.
    const Bytes& gif;
    unsigned long long budget;
    size_t images;
    std::string warning;
  };
  // The running totals are 100, 104 and 108. A budget of 107 admits the first two images and stops
  // at the third; 103 stops at the second; 99 admits none. The row with 108 also proves that
  // clipped sizes are counted: with all 16 pixels of the second image the total would reach 116
  // after two.
  const std::vector<Case> cases = {
      {gif, 0, 3, ""},  // the default, not nothing
      {gif, kDefaultBudget, 3, ""},
      {gif, 108, 3, ""},
      {gif, 107, 2, "image 3: the file's images cover more than 107 pixels"},
      {gif, 103, 1, "image 2: the file's images cover more than 103 pixels"},
      {gif, 99, 0, "image 1: the file's images cover more than 99 pixels"},
      {gif, 1, 0, "image 1: the file's images cover more than 1 pixels"},
      {largeScreen, 10000, 1, ""},
      {largeScreen, 9999, 0, "image 1: its screen of 10000 pixels is larger than the 9999 allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("max_pixels " + std::to_string(c.budget));
    for (const unsigned flags : {0u, kAllFlags}) {
      SCOPED_TRACE(FlagNames(flags));
      const Result r = ConvertWithBudget(c.gif, flags, c.budget);
      ASSERT_EQ(r.code, MOVITRA_OK);
      EXPECT_EQ(BitmapCount(r.movie), c.images);
      EXPECT_EQ(r.warning, c.warning);
      EXPECT_EQ(r.hasWarning, !c.warning.empty());
      // A budget that was not passed must leave no trace in the movie, so it has to equal the one
      // from the plain call.
      if (c.warning.empty()) {
        EXPECT_TRUE(r.movie == Convert(c.gif, flags).movie) << "the movie without a budget";
      }
      // The file call keeps the same budget.
      const ts::TempDir dir;
      ASSERT_TRUE(ts::WriteFile(dir.File("in.gif"), c.gif));
      const movitra_options options{sizeof(movitra_options), flags, c.budget};
      const FileResult file = ConvertFile(dir.File("in.gif").c_str(), nullptr, &options);
      EXPECT_EQ(file.code, MOVITRA_OK);
      EXPECT_EQ(file.words, c.warning);
      EXPECT_TRUE(ts::ReadFile(dir.File("in.swf")) == r.movie);
    }
  }
}

// ---------------------------------------------------------------------------
// Memory that runs out: an error and no movie, not the movie of what came
// before. An 8192 x 8192 image of a few bytes needs some hundred megabytes;
// the child gets far less address space than that beyond what it holds.

// The address space this process holds, in bytes (0 if unknown).
unsigned long long AddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // "VmSize:" has seven characters. stoull skips the blanks after them and stops before the
    // unit, which is kilobytes: a value of 20480 gives 20480 x 1024 = 20,971,520 bytes.
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

TEST(Library, MemoryThatRunsOutIsAnErrorWithoutAMovie) {
#if MOVITRA_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve address space far beyond any limit that would bound the conversion";
#endif
  GifBuilder g;
  g.Header().Screen(8192, 8192, 1).ColorTable({0x000000, 0xFFFFFF}, 1);
  // With a minimum code size of 2, code 4 clears the table and code 5 ends the data, each three
  // bits wide. The image thus declares 8192 x 8192 = 67,108,864 pixels while its data holds none
  // of them.
  g.ImageDescriptor(0, 0, 8192, 8192, 0).Byte(2).Raw(ts::SubBlocks(ts::Pack({{4, 3}, {5, 3}})));
  const Bytes large = g.Trailer().Bytes();
  const Bytes small = Animation(3);
  // Shows that the GIF itself is acceptable, so that the failure in the child can come from the
  // memory limit alone.
  const Result unbounded = Convert(large, 0);
  ASSERT_EQ(unbounded.code, MOVITRA_OK) << "the GIF converts where memory suffices";
  ASSERT_FALSE(unbounded.movie.empty());
  const ts::TempDir dir;
  ASSERT_TRUE(ts::WriteFile(dir.File("large.gif"), large));
  // The limit is set in a child because it would otherwise hold for this process and the tests
  // that run after this one.
  const std::string answer = InChild(
      [&] {
        // Measured in the child, which inherits whatever the parent holds at the fork, including
        // what remains from the conversion above. A fixed limit could already be exceeded at this
        // point.
        const unsigned long long held = AddressSpace();
        if (held == 0) return std::string("skip: no VmSize in /proc/self/status");
        // 48 << 20 is 50,331,648 bytes on top of what is held, less than one byte for each of the
        // 67,108,864 pixels.
        const rlimit limit{held + (48u << 20), held + (48u << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("skip: setrlimit failed");
        std::string answer;
        // The small GIF goes first and must succeed, which proves that the limit leaves room for
        // an ordinary conversion.
        for (const Bytes* gif : {&small, &large}) {
          movitra_movie movie = Stale();
          const int code = movitra_convert(gif->data(), gif->size(), 0, &movie);
          answer += std::to_string(code) + (IsCleared(movie) ? " cleared" : " filled") + "\n";
          movitra_movie_free(&movie);
        }
        answer += std::to_string(ConvertFile(dir.File("large.gif"), nullptr, 0).code) + "\n";
        return answer;
      },
      false);
  if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer;
  // The first line is MOVITRA_OK with a movie, the second the in-memory refusal with its fields
  // cleared, the third the file call's result.
  EXPECT_EQ(answer,
            "0 filled\n" + std::to_string(MOVITRA_ENOMEM) + " cleared\n" + std::to_string(MOVITRA_ENOMEM) + "\n");
  EXPECT_EQ(ts::ListDir(dir.path()), std::vector<std::string>{"large.gif"}) << "no movie, no temporary file";
}

// ---------------------------------------------------------------------------
// Threads: eight at once, each with its own input and flags, in memory and
// from file to file, give what one call after another gives.

// 96 x 72 frames of varied pixels, so that compression has work to do.
Bytes Busy(int variant) {
  GifBuilder g;
  g.Header()
      .Screen(96, 72, 3, variant % 8)
      .ColorTable({0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF}, 3);
  g.Loop(variant);
  // Each variant gets its own seed and so its own pixels, the same on every run. The generator
  // below would stay at 0 forever if it were started there.
  uint32_t seed = 2463534242u + uint32_t(variant);
  for (int k = 0; k < 6; ++k) {
    // Each frame is 7 pixels narrower and 5 lower than the one before and starts one pixel further
    // in. The last, k = 5, measures 61 x 47 and ends at column 66 and row 52, so all of them fit
    // the screen.
    const int w = 96 - 7 * k, h = 72 - 5 * k;
    std::vector<uint8_t> pixels(size_t(w * h));
    for (uint8_t& p : pixels) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      // Remainders 0 to 4 give the frame's main colour and 5 to 7 stand for themselves, so about
      // five pixels in eight share a colour and the rest are scattered.
      p = uint8_t(seed % 8 < 5 ? k % 8 : seed % 8);
    }
    g.GraphicControl(k % 4, 4 + 3 * k + variant, k % 2 ? variant % 8 : -1).Image(k, k, w, h, pixels);
  }
  Bytes gif = g.Trailer().Bytes();
  if (variant == 5) gif.resize(gif.size() - 40);  // one damaged, with its warning
  return gif;
}

TEST(LibraryThreads, ConvertingAtOnceGivesTheMoviesOfOneAfterAnother) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 12;
  // Indexed by input, not by thread: input i is converted with flagSets[i] throughout, so one
  // reference per input is enough.
  const unsigned flagSets[kThreads] = {0,
                                       kAllFlags,
                                       MOVITRA_TRIM,
                                       MOVITRA_BORDER | MOVITRA_TIMING,
                                       MOVITRA_BACKGROUND | MOVITRA_LOOP,
                                       MOVITRA_PLACE_OBJECT2,
                                       MOVITRA_TRIM | MOVITRA_PLACE_OBJECT2 | MOVITRA_LOOP,
                                       MOVITRA_BORDER | MOVITRA_BACKGROUND | MOVITRA_TIMING};
  const ts::TempDir dir;
  std::vector<Bytes> gifs;
  // Filled before the first thread starts and only read afterwards, so the threads can share it
  // without a lock, as they do the GIFs.
  std::vector<Result> reference;
  for (int i = 0; i < kThreads; ++i) {
    gifs.push_back(Busy(i));
    ASSERT_TRUE(ts::WriteFile(dir.File("in" + std::to_string(i) + ".gif"), gifs.back()));
    reference.push_back(Convert(gifs.back(), flagSets[i]));
    ASSERT_EQ(reference.back().code, MOVITRA_OK);
  }
  EXPECT_TRUE(reference[5].hasWarning);
  // Guards waiting, round and faults, the three variables that the threads change.
  std::mutex mutex;
  std::condition_variable started;
  int waiting = 0;
  int round = 0;
  std::vector<std::string> faults;
  const auto work = [&](int thread) {
    for (int r = 0; r < kRounds; ++r) {
      {
        // Every thread starts the round together.
        std::unique_lock<std::mutex> lock(mutex);
        // The last thread to arrive resets the count for the next round, moves the round on and
        // wakes the others.
        if (++waiting == kThreads) {
          waiting = 0;
          ++round;
          started.notify_all();
        } else {
          // The condition guards against waking without cause and against a notification that came
          // first. A thread that wakes late still passes, because the next round cannot open until
          // all eight have arrived again.
          started.wait(lock, [&] { return round > r; });
        }
      }
      // Within a round the eight threads get eight different inputs: in round 6 thread 3 takes (3
      // + 6) % 8 = 1. Two threads therefore never write the same movie beside an input at the same
      // time. Over twelve rounds each thread meets all eight inputs.
      const int i = (thread + r) % kThreads;  // each round another input for this thread
      const Result& expected = reference[size_t(i)];
      const Result memory = Convert(gifs[size_t(i)], flagSets[i]);
      const std::string gif = dir.File("in" + std::to_string(i) + ".gif");
      // Half of them beside the input, the others under a name of their own.
      const std::string swf =
          i % 2 ? dir.File("t" + std::to_string(thread) + ".swf") : dir.File("in" + std::to_string(i) + ".swf");
      // Even inputs pass NULL and get the movie beside the GIF; odd ones name a file that belongs
      // to this thread, which it replaces each time it meets another odd input.
      const FileResult file = ConvertFile(gif, i % 2 ? swf.c_str() : nullptr, flagSets[i]);
      std::string fault;
      if (memory.code != MOVITRA_OK || memory.movie != expected.movie || memory.warning != expected.warning) {
        fault += " in memory";
      }
      // The file is read back within the round, before another thread can take the same input and
      // replace it.
      if (file.code != MOVITRA_OK || file.words != expected.warning || ts::ReadFile(swf) != expected.movie) {
        fault += " to a file";
      }
      // Faults are collected and compared once at the end, so that each is listed with its round,
      // thread and input.
      if (!fault.empty()) {
        std::lock_guard<std::mutex> lock(mutex);
        faults.push_back("round " + std::to_string(r) + ", thread " + std::to_string(thread) + ", input " +
                         std::to_string(i) + ":" + fault);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  // After the joins no thread uses the locals captured by reference, and faults can be read
  // without the lock.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults, std::vector<std::string>{});
  // Every thread met inputs of both kinds.
  std::vector<std::string> expectedNames;
  // Eight GIFs, eight movies named after the threads and four beside the even inputs make 20
  // names. They are built by kind and so need sorting before the comparison.
  for (int i = 0; i < kThreads; ++i) {
    expectedNames.push_back("in" + std::to_string(i) + ".gif");
    expectedNames.push_back("t" + std::to_string(i) + ".swf");
    if (i % 2 == 0) expectedNames.push_back("in" + std::to_string(i) + ".swf");
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(ts::ListDir(dir.path()), expectedNames) << "no temporary file left";
}

}  // namespace
