// Measures the converter on sets of GIF files and prints a Markdown table
// with a row per set and a column per figure, then one of supporting detail:
//
//   movitra_bench [--reps N] [--min-seconds S] [--batch-reps N] [--movitrax PATH]
//                 --scratch DIR LABEL=DIR [LABEL=DIR ...]
//
// Every DIR/*.gif is one input (as `movitrax 'DIR/*.gif'` would take it).
// In-process figures are the median of at least N passes over the whole set
// (more for sets that pass in less than S / N seconds), each measurement
// taken file by file next to its yardstick so that a slow spell of the
// machine hits both alike; the batch wall time of the real program is the
// best of --batch-reps runs.
#include <fnmatch.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Children.h"
#include "GiflibDecode.h"
#include "convert/Convert.h"
#include "convert/DecodeAhead.h"
#include "base/Rows.h"
#include "gif/GifReader.h"
#include "gif/GifStream.h"
#include "platform/System.h"
#include "support/Files.h"
#include "support/SwfReader.h"

using namespace movitra;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

// Progress on stderr, with the wall-clock time so that a run can be matched
// against whatever else the machine was doing.
template <typename... Args>
void Progress(const char* format, Args... args) {
  const std::time_t now = std::time(nullptr);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::gmtime(&now));
  std::fprintf(stderr, "%s ", stamp);
  std::fprintf(stderr, format, args...);
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Three significant digits, at most 3 decimals: table cells stay narrow.
std::string Fmt(double value) {
  char buffer[64];
  const double magnitude = value < 0 ? -value : value;
  const int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3;
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

struct InputFile {
  std::string path;
  std::string name;
  uint64_t bytes = 0;
  // From a decode-only survey pass.
  int images = 0;
  uint64_t pixels = 0;  // image areas clipped to the screen: what a decoder places
  int screenWidth = 0;
  int screenHeight = 0;
  bool giflibSafe = true;
  // From the movie the in-process conversion wrote.
  std::vector<std::vector<uint8_t>> payloads;  // inflated bitmap data
  std::vector<size_t> productStreamSizes;      // the zlib stream lengths in the movie
  size_t largestPayload = 0;
};

struct SetResult {
  std::string label;
  std::string dir;
  size_t files = 0;
  int reps = 0;
  uint64_t images = 0;
  uint64_t bytes = 0;
  uint64_t payloadBytes = 0;
  size_t payloadCount = 0;
  size_t streamSizeMismatches = 0;
  size_t writeFailures = 0;
  size_t refusals = 0;  // inputs that are no GIF or cannot be read: no movie
  double convertSeconds = 0;
  double convertSpread = 0;  // (slowest - fastest) / median of the conversion passes
  double zlibSeconds = 0;
  double overhead = 0;      // median over the passes of convert / zlib-only
  double decodeRatio = -1;  // median over the passes of giflib time / ours
  double wuffsRatio = -1;   // median over the passes of giflib time / wuffs
  double batchSeconds = -1;
  int batchExit = 0;
  // Decoding, over the files giflib survives (both decoders get the same).
  size_t decodeFiles = 0;
  uint64_t decodeBytes = 0;
  uint64_t decodePixels = 0;
  double oursSeconds = 0;
  double giflibSeconds = -1;
  double wuffsSeconds = -1;
  // Memory of the real program on the set's largest file.
  std::string largestName;
  long rssKiB = -1;  // the largest of three runs
  bool rssExact = true;
  uint64_t modelBytes = 0;
  // System calls of the real program over the set.
  bench::SyscallCounts syscalls;
};

struct Options {
  int parallel = -1;        // >= 0: the thread table instead (0: every CPU this process may use)
  int reps = 5;             // at least this many passes per set
  double minSeconds = 20;   // and more, up to maxReps, until about this long
  int maxReps = 31;
  int batchReps = 3;
  std::string movitrax = MOVITRAX_PATH;
  std::string scratch;
  std::vector<std::pair<std::string, std::string>> sets;
};

uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool IsRegular(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The files `movitrax 'DIR/*.gif'` converts, in its order.
std::vector<InputFile> ListInputs(const std::string& dir) {
  std::vector<InputFile> files;
  for (const std::string& name : testsupport::ListDir(dir)) {
    if (fnmatch("*.gif", name.c_str(), FNM_PERIOD) != 0) continue;
    InputFile file;
    file.path = dir + "/" + name;
    file.name = name;
    if (!IsRegular(file.path)) continue;
    file.bytes = FileSize(file.path);
    files.push_back(std::move(file));
  }
  return files;
}

// Takes the decoded images and discards them, keeping only what the
// survey reports of them.
class DiscardingSink : public ImageSink {
 public:
  int images = 0;
  uint64_t pixels = 0;  // image areas clipped to the screen
  int screenWidth = 0;
  int screenHeight = 0;
  void TakeScreen(const GifScreen& screen) override {
    screenWidth = screen.width;
    screenHeight = screen.height;
  }
  bool TakeImage(const GifImage& image) override {
    ++images;
    const uint64_t w = static_cast<uint64_t>(ClippedExtent(image.left, image.width, image.screenWidth));
    const uint64_t h = static_cast<uint64_t>(ClippedExtent(image.top, image.height, image.screenHeight));
    pixels += w * h;
    return true;
  }
};

// Reads and decodes every image of the file, converting none.
DiscardingSink DecodeOnly(const std::string& path) {
  InputProblems problems;
  GifStream stream;
  DiscardingSink sink;
  if (stream.Open(path) == 0) GifReader(problems, limits::kMaxFilePixels).Read(stream, sink);
  return sink;
}

void Survey(InputFile& file) {
  const DiscardingSink sink = DecodeOnly(file.path);
  file.images = sink.images;
  file.pixels = sink.pixels;
  file.screenWidth = sink.screenWidth;
  file.screenHeight = sink.screenHeight;
}

// Reads back the bitmap data of every DefineBitsLossless(2) tag: the exact
// bytes the product handed to zlib.
bool ExtractPayloads(const std::string& swfPath, InputFile& file) {
  file.payloads.clear();
  file.productStreamSizes.clear();
  file.largestPayload = 0;
  std::vector<uint8_t> bytes;
  if (!testsupport::ReadFile(swfPath, bytes)) return false;
  testsupport::SwfMovie movie;
  std::string error;
  if (!testsupport::ParseSwf(bytes, movie, error)) {
    std::fprintf(stderr, "%s: %s\n", swfPath.c_str(), error.c_str());
    return false;
  }
  constexpr size_t kLeadingFields = 8;  // id, format, width, height, colour count - 1
  for (const testsupport::SwfTag& tag : movie.tags) {
    if (tag.code != testsupport::kTagDefineBitsLossless && tag.code != testsupport::kTagDefineBitsLossless2) continue;
    if (tag.body.size() < kLeadingFields) return false;
    bool ok = false;
    size_t consumed = 0;
    std::vector<uint8_t> payload =
        testsupport::Inflate(tag.body.data() + kLeadingFields, tag.body.size() - kLeadingFields, ok, SIZE_MAX, &consumed);
    if (!ok) return false;
    file.largestPayload = std::max(file.largestPayload, payload.size());
    file.productStreamSizes.push_back(consumed);
    file.payloads.push_back(std::move(payload));
  }
  return true;
}

// One stream per payload, set up and torn down each time, at the product's
// level; returns the total compressed size so the work cannot be dropped.
uint64_t DeflateFile(const InputFile& file, std::vector<uint8_t>& out, size_t* mismatches) {
  uint64_t total = 0;
  for (size_t i = 0; i < file.payloads.size(); ++i) {
    const std::vector<uint8_t>& payload = file.payloads[i];
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) std::abort();
    stream.next_in = const_cast<Bytef*>(payload.data());
    stream.avail_in = static_cast<uInt>(payload.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    total += stream.total_out;
    if (mismatches != nullptr && stream.total_out != file.productStreamSizes[i]) ++*mismatches;
    deflateEnd(&stream);
  }
  return total;
}

// What "movitrax FILE /Q" does. A movie that cannot be written is said; an
// input refused is only counted (the corpus holds files that are no GIF).
ConvertResult ConvertOne(const InputFile& file, const std::string& outDir) {
  const std::string output = outDir + "/" + file.name + ".swf";
  const ConvertResult result = Convert({GifSource::File(file.path), MovieSink::File(output), Switches()});
  if (result.outcome == Outcome::kNotWritten) {
    std::fprintf(stderr, "%s\n", result.ErrorWords(file.path, output).c_str());
  }
  return result;
}

uint64_t DecodeOurs(const InputFile& file) { return DecodeOnly(file.path).pixels; }

uint64_t DecodeGiflib(const InputFile& file) { return static_cast<uint64_t>(bench::GiflibSlurp(file.path) + 1); }

// Where the results the measured calls return end up, so that no call can
// be dropped as having no effect.
volatile uint64_t resultSink = 0;

// Seconds spent in each of the four measurements during one pass over a set.
struct PassTimes {
  double convert = 0, zlib = 0, ours = 0, giflib = 0, wuffs = 0;
};

// File by file, each measurement next to its yardstick, so that a slow
// spell of the machine falls on both sides of a ratio; odd passes swap the
// order within each pair, so that neither side always finds the caches
// warmed by the other.
PassTimes RunPass(const std::vector<InputFile>& files, const std::string& outDir, std::vector<uint8_t>& deflated,
                  bool swap) {
  PassTimes times;
  uint64_t sink = 0;
  auto timed = [](double& total, auto&& work) {
    const auto start = Clock::now();
    work();
    total += Since(start);
  };
  for (const InputFile& file : files) {
    auto convert = [&] { ConvertOne(file, outDir); };
    auto zlib = [&] { sink += DeflateFile(file, deflated, nullptr); };
    if (swap) {
      timed(times.zlib, zlib);
      timed(times.convert, convert);
    } else {
      timed(times.convert, convert);
      timed(times.zlib, zlib);
    }
    if (!file.giflibSafe) continue;
    auto ours = [&] { sink += DecodeOurs(file); };
    auto giflib = [&] { sink += DecodeGiflib(file); };
    auto wuffs = [&] { sink += static_cast<uint64_t>(bench::WuffsDecode(file.path) + 1); };
    // wuffs, when there, goes last and first in turn too.
    if (swap && bench::HaveWuffs()) timed(times.wuffs, wuffs);
    if (!bench::HaveGiflib()) {
      timed(times.ours, ours);
    } else if (swap) {
      timed(times.giflib, giflib);
      timed(times.ours, ours);
    } else {
      timed(times.ours, ours);
      timed(times.giflib, giflib);
    }
    if (!swap && bench::HaveWuffs()) timed(times.wuffs, wuffs);
  }
  resultSink = resultSink + sink;
  return times;
}

std::string Sanitize(const std::string& label) {
  std::string out;
  for (char c : label) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

SetResult RunSet(const Options& options, const std::string& label, const std::string& dir) {
  SetResult result;
  result.label = label;
  result.dir = dir;
  std::vector<InputFile> files = ListInputs(dir);
  result.files = files.size();
  Progress("[%s] %zu files in %s\n", label.c_str(), files.size(), dir.c_str());
  if (files.empty()) return result;

  const std::string outDir = options.scratch + "/out-" + Sanitize(label);
  mkdir(outDir.c_str(), 0777);

  for (InputFile& file : files) {
    Survey(file);
    result.images += static_cast<uint64_t>(file.images);
    result.bytes += file.bytes;
    file.giflibSafe = !bench::HaveGiflib() || bench::GiflibSurvives(file.path);
    if (file.giflibSafe) {
      ++result.decodeFiles;
      result.decodePixels += file.pixels;
      result.decodeBytes += file.bytes;
    }
  }

  // The first conversion warms the page cache and leaves the movies whose
  // bitmap data the zlib baseline compresses.
  Progress("[%s] warm-up conversion and payload extraction\n", label.c_str());
  const auto warmStart = Clock::now();
  for (const InputFile& file : files) {
    const ConvertResult converted = ConvertOne(file, outDir);
    if (converted.Refused()) {
      ++result.refusals;
    } else if (!converted.Written()) {
      ++result.writeFailures;
    }
  }
  size_t largestBound = 0;
  for (InputFile& file : files) {
    if (!ExtractPayloads(outDir + "/" + file.name + ".swf", file)) {
      Progress("[%s] %s: its movie could not be read back\n", label.c_str(), file.name.c_str());
    }
    for (const auto& payload : file.payloads) {
      result.payloadBytes += payload.size();
      largestBound = std::max<size_t>(largestBound, deflateBound(nullptr, payload.size()));
    }
    result.payloadCount += file.payloads.size();
  }
  std::vector<uint8_t> deflated(largestBound + 64);
  for (const InputFile& file : files) {
    DeflateFile(file, deflated, &result.streamSizeMismatches);
    if (file.giflibSafe) {
      DecodeOurs(file);
      if (bench::HaveGiflib()) DecodeGiflib(file);
      if (bench::HaveWuffs()) bench::WuffsDecode(file.path);
    }
  }
  // Sets that pass quickly get more passes, up to the minimum measuring
  // time: a median of a few one-second passes is at the mercy of the noise.
  const double warmSeconds = Since(warmStart);
  int reps = options.reps;
  if (warmSeconds > 0 && options.minSeconds > reps * warmSeconds) {
    reps = std::min(options.maxReps, static_cast<int>(options.minSeconds / warmSeconds) + 1);
  }
  result.reps = reps;

  std::vector<double> convert, zlib, ours, giflib, wuffs, overhead, decodeRatio, wuffsRatio;
  for (int rep = 0; rep < reps; ++rep) {
    const PassTimes t = RunPass(files, outDir, deflated, rep % 2 == 1);
    Progress("[%s] pass %d of %d: convert %.3f s, zlib-only %.3f s, decode ours %.3f s, giflib %.3f s\n",
             label.c_str(), rep + 1, reps, t.convert, t.zlib, t.ours, t.giflib);
    convert.push_back(t.convert);
    zlib.push_back(t.zlib);
    ours.push_back(t.ours);
    overhead.push_back(t.convert / t.zlib);
    if (bench::HaveGiflib()) {
      giflib.push_back(t.giflib);
      decodeRatio.push_back(t.giflib / t.ours);
    }
    if (bench::HaveGiflib() && bench::HaveWuffs()) {
      wuffs.push_back(t.wuffs);
      wuffsRatio.push_back(t.giflib / t.wuffs);
    }
  }
  result.convertSeconds = Median(convert);
  result.convertSpread = (*std::max_element(convert.begin(), convert.end()) -
                          *std::min_element(convert.begin(), convert.end())) / result.convertSeconds;
  result.zlibSeconds = Median(zlib);
  result.oursSeconds = Median(ours);
  result.giflibSeconds = giflib.empty() ? -1 : Median(giflib);
  result.overhead = Median(overhead);
  result.decodeRatio = decodeRatio.empty() ? -1 : Median(decodeRatio);
  result.wuffsSeconds = wuffs.empty() ? -1 : Median(wuffs);
  result.wuffsRatio = wuffsRatio.empty() ? -1 : Median(wuffsRatio);
  // The payloads are no longer needed; the child runs below should not share
  // the machine's memory with them.
  size_t largestPayloadOfLargest = 0;
  const InputFile* largest = &files[0];
  for (const InputFile& file : files) {
    if (file.bytes > largest->bytes) largest = &file;
  }
  largestPayloadOfLargest = largest->largestPayload;
  const int largestWidth = largest->screenWidth, largestHeight = largest->screenHeight;
  result.largestName = largest->name;
  const std::string largestPath = largest->path;
  for (InputFile& file : files) std::vector<std::vector<uint8_t>>().swap(file.payloads);

  Progress("[%s] batch runs of the program\n", label.c_str());
  const std::string pattern = dir + "/*.gif";
  for (int rep = 0; rep < options.batchReps; ++rep) {
    const bench::ChildRun run = bench::RunChild({options.movitrax, pattern, "/Q"});
    if (run.exitCode != 0) result.batchExit = run.exitCode;
    if (result.batchSeconds < 0 || run.seconds < result.batchSeconds) result.batchSeconds = run.seconds;
  }

  // The product keeps the screen and one frame's bitmap data; everything
  // else it holds is counted as excess.
  const uint64_t stride = (static_cast<uint64_t>(largestWidth) + 3) / 4 * 4;
  result.modelBytes = stride * static_cast<uint64_t>(largestHeight) + largestPayloadOfLargest;
  for (int rep = 0; rep < 3; ++rep) {
    const long kib = bench::PeakRssKiB({options.movitrax, largestPath, "/Q"}, options.scratch + "/rss.txt",
                                       result.rssExact);
    result.rssKiB = std::max(result.rssKiB, kib);
  }

  if (bench::ProgramOnPath("strace")) {
    Progress("[%s] system call count\n", label.c_str());
    const std::string summary = options.scratch + "/strace-" + Sanitize(label) + ".txt";
    bench::RunChild({"strace", "-f", "-c", "-o", summary, options.movitrax, pattern, "/Q"});
    result.syscalls = bench::ReadStraceSummary(summary);
  }
  return result;
}

std::string CpuList() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string out;
  int count = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    if (count++ > 0) out += ",";
    out += std::to_string(cpu);
  }
  return count > 8 ? std::to_string(count) + " CPUs" : "CPU " + out;
}

// What our decoder is to reach against giflib on the generated sets (the
// label's first letter), through the reader as DecodeOurs measures it; 0
// for a set without one.
double DecodeTarget(const std::string& label) {
  switch (label.empty() ? ' ' : label[0]) {
    case 'a': return 5.5;
    case 'b': return 3.6;
    case 'c': return 3.0;
    default: return 0;
  }
}

// The decoders side by side, over the files giflib survives, each ratio the
// median of the per-pass ratios.
void PrintDecodeTable(const std::vector<SetResult>& results) {
  if (!bench::HaveGiflib()) return;
  std::printf("\n| set | decode ours Mpx/s | giflib Mpx/s | wuffs Mpx/s | ours/giflib | wuffs/giflib | ours/wuffs "
              "| target ours/giflib |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
  for (const SetResult& r : results) {
    if (r.files == 0 || r.giflibSeconds <= 0) continue;
    const double mpx = static_cast<double>(r.decodePixels) / 1e6;
    const bool wuffs = r.wuffsSeconds > 0;
    const double target = DecodeTarget(r.label);
    std::string verdict = "none";
    if (target > 0) verdict = "≥ " + Fmt(target) + (r.decodeRatio >= target ? ": met" : ": missed");
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.label.c_str(), Fmt(mpx / r.oursSeconds).c_str(),
                Fmt(mpx / r.giflibSeconds).c_str(), wuffs ? Fmt(mpx / r.wuffsSeconds).c_str() : "n/a",
                Fmt(r.decodeRatio).c_str(), wuffs ? Fmt(r.wuffsRatio).c_str() : "n/a",
                wuffs ? Fmt(r.decodeRatio / r.wuffsRatio).c_str() : "n/a", verdict.c_str());
  }
  if (!bench::HaveWuffs()) std::printf("\nwuffs was not given (WUFFS_SOURCE): its columns are n/a.\n");
}

void PrintTable(const Options& options, const std::vector<SetResult>& results) {
  std::printf("| set | files | images | input MiB | convert ms/MiB | convert ms/image | movitrax batch s "
              "| decode ours Mpx/s | ours MiB/s | giflib Mpx/s | giflib MiB/s | decode ours/giflib "
              "| convert s | zlib-only s | overhead | peak RSS MiB | screen+frame MiB | excess MiB "
              "| syscalls/file |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const SetResult& r : results) {
    if (r.files == 0) {
      std::printf("| %s | 0 | | | | | | | | | | | | | | | | | |\n", r.label.c_str());
      continue;
    }
    const double mib = static_cast<double>(r.bytes) / kMiB;
    const double decodeMiB = static_cast<double>(r.decodeBytes) / kMiB;
    const double mpx = static_cast<double>(r.decodePixels) / 1e6;
    std::string giflibPx = "n/a", giflibMiB = "n/a", ratio = "n/a";
    if (r.giflibSeconds > 0) {
      giflibPx = Fmt(mpx / r.giflibSeconds);
      giflibMiB = Fmt(decodeMiB / r.giflibSeconds);
      ratio = Fmt(r.decodeRatio);
    }
    const std::string rss = r.rssKiB >= 0 ? Fmt(r.rssKiB / 1024.0) : "n/a";
    const std::string excess = r.rssKiB >= 0 ? Fmt(r.rssKiB / 1024.0 - r.modelBytes / kMiB) : "n/a";
    const std::string calls =
        r.syscalls.ok ? Fmt(static_cast<double>(r.syscalls.total) / static_cast<double>(r.files)) : "n/a";
    std::printf("| %s | %zu | %llu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                r.label.c_str(), r.files, static_cast<unsigned long long>(r.images), Fmt(mib).c_str(),
                Fmt(r.convertSeconds * 1000 / mib).c_str(),
                Fmt(r.images > 0 ? r.convertSeconds * 1000 / static_cast<double>(r.images) : 0).c_str(),
                Fmt(r.batchSeconds).c_str(), Fmt(mpx / r.oursSeconds).c_str(), Fmt(decodeMiB / r.oursSeconds).c_str(),
                giflibPx.c_str(), giflibMiB.c_str(), ratio.c_str(), Fmt(r.convertSeconds).c_str(),
                Fmt(r.zlibSeconds).c_str(), Fmt(r.overhead).c_str(), rss.c_str(),
                Fmt(r.modelBytes / kMiB).c_str(), excess.c_str(), calls.c_str());
  }
  std::printf("\nIn-process figures: median of the passes the second table counts (ratios: median of the "
              "per-pass ratios); batch: best of %d runs of `movitrax 'DIR/*.gif' /Q`; run on %s.\n",
              options.batchReps, CpuList().c_str());
  if (!bench::HaveGiflib()) std::printf("giflib was not found at build time (libgif-dev): its columns are n/a.\n");

  PrintDecodeTable(results);

  std::printf("\n| set | passes | bitmaps | bitmap data MiB | decoded Mpx | convert - zlib-only s | decode-only s "
              "| convert spread | largest file | syscalls total | top 5 system calls |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|---:|---|\n");
  for (const SetResult& r : results) {
    std::string top;
    for (size_t i = 0; i < r.syscalls.calls.size() && i < 5; ++i) {
      if (i > 0) top += ", ";
      top += r.syscalls.calls[i].first + " " + std::to_string(r.syscalls.calls[i].second);
    }
    if (!r.syscalls.ok) top = "n/a (strace missing or failed)";
    std::printf("| %s | %d | %zu | %s | %s | %s | %s | %s%% | %s | %llu | %s |\n", r.label.c_str(), r.reps,
                r.payloadCount,
                Fmt(r.payloadBytes / kMiB).c_str(), Fmt(r.decodePixels / 1e6).c_str(),
                Fmt(r.convertSeconds - r.zlibSeconds).c_str(), Fmt(r.oursSeconds).c_str(),
                Fmt(100 * r.convertSpread).c_str(), r.largestName.c_str(),
                static_cast<unsigned long long>(r.syscalls.total), top.c_str());
  }

  bool notes = false;
  for (const SetResult& r : results) {
    std::vector<std::string> lines;
    if (bench::HaveGiflib() && r.decodeFiles < r.files) {
      lines.push_back(std::to_string(r.files - r.decodeFiles) +
                      " file(s) crash giflib and are left out of both decode columns");
    }
    if (r.streamSizeMismatches > 0) {
      lines.push_back(std::to_string(r.streamSizeMismatches) +
                      " bitmap(s) where our zlib baseline's stream length differs from the product's");
    }
    if (r.writeFailures > 0) lines.push_back(std::to_string(r.writeFailures) + " movie(s) could not be written");
    if (r.refusals > 0) lines.push_back(std::to_string(r.refusals) + " input(s) refused as no GIF or unreadable (no movie)");
    if (!r.rssExact) lines.push_back("no /usr/bin/time: peak RSS is an upper bound (wait4 after fork)");
    if (r.batchExit != 0) lines.push_back("the batch run exited with " + std::to_string(r.batchExit));
    for (const std::string& line : lines) {
      if (!notes) std::printf("\n");
      notes = true;
      std::printf("- %s: %s.\n", r.label.c_str(), line.c_str());
    }
  }
}

// The program on several threads against itself on one, and against the
// single-core floor: zlib alone compressing the same bitmaps at level 9, one
// after another.
struct ParallelResult {
  std::string label;
  size_t files = 0;
  int threads = 0;
  double floor = 0;
  double one = -1, many = -1;  // best batch wall times
  long rssOne = -1, rssMany = -1;
  bool rssExact = true;
  uint64_t boundBytes = 0;  // the largest per-file bound (see the table's note)
  int exitCode = 0;
};

// Whether the product decodes the file's images ahead on threads threads.
bool DecodedAhead(const InputFile& file, int threads) {
  if (threads < tuning::kDecodeAheadThreads || file.bytes < tuning::kDecodeAheadSmallestFile) return false;
  GifStream stream;
  if (stream.Open(file.path) != 0) return false;
  return DecodingAheadPays(GifReader::Outline(stream, limits::kMaxFilePixels), threads);
}

ParallelResult RunParallelSet(const Options& options, const std::string& label, const std::string& dir,
                              int threads) {
  ParallelResult result;
  result.label = label;
  result.threads = threads;
  std::vector<InputFile> files = ListInputs(dir);
  result.files = files.size();
  if (files.empty()) return result;
  const std::string outDir = options.scratch + "/out-" + Sanitize(label);
  mkdir(outDir.c_str(), 0777);
  Progress("[%s] %zu files: survey, conversion and the zlib floor\n", label.c_str(), files.size());
  size_t largestBound = 0;
  for (InputFile& file : files) {
    Survey(file);
    ConvertOne(file, outDir);
    ExtractPayloads(outDir + "/" + file.name + ".swf", file);
    for (const auto& payload : file.payloads) largestBound = std::max<size_t>(largestBound, deflateBound(nullptr, payload.size()));
    const uint64_t screen = static_cast<uint64_t>(RowStride(file.screenWidth)) * static_cast<uint64_t>(file.screenHeight);
    // A file whose images are decoded ahead also holds up to two images per
    // thread.
    const uint64_t aheadBytes = DecodedAhead(file, threads) ? 2 * static_cast<uint64_t>(threads) * screen : 0;
    result.boundBytes = std::max<uint64_t>(
        result.boundBytes,
        screen + static_cast<uint64_t>(threads + 2) * file.largestPayload + aheadBytes + (uint64_t{16} << 20));
  }
  std::vector<uint8_t> deflated(largestBound + 64);
  std::vector<double> floors;
  for (int rep = 0; rep < 3; ++rep) {
    const auto start = Clock::now();
    uint64_t sink = 0;
    for (const InputFile& file : files) sink += DeflateFile(file, deflated, nullptr);
    resultSink = resultSink + sink;
    floors.push_back(Since(start));
  }
  result.floor = Median(floors);
  for (InputFile& file : files) std::vector<std::vector<uint8_t>>().swap(file.payloads);

  const std::vector<std::string> argv = {options.movitrax, dir + "/*.gif", "/Q"};
  for (const int count : {1, threads}) {
    const bench::Environment env = {{"MOVITRA_THREADS", std::to_string(count)}};
    Progress("[%s] batch runs on %d thread(s)\n", label.c_str(), count);
    double& best = count == 1 ? result.one : result.many;
    for (int rep = 0; rep < options.batchReps; ++rep) {
      const bench::ChildRun run = bench::RunChild(argv, env);
      if (run.exitCode != 0) result.exitCode = run.exitCode;
      if (best < 0 || run.seconds < best) best = run.seconds;
    }
    long& rss = count == 1 ? result.rssOne : result.rssMany;
    for (int rep = 0; rep < 2; ++rep) {
      rss = std::max(rss, bench::PeakRssKiB(argv, options.scratch + "/rss.txt", result.rssExact, env));
    }
  }
  return result;
}

void PrintParallelTable(const Options& options, const std::vector<ParallelResult>& results) {
  std::printf("| set | files | threads | zlib floor s | 1 thread s | %s s | 1 thread / floor | threads / floor "
              "| speedup | efficiency | peak RSS 1 thread MiB | peak RSS threads MiB | RSS bound MiB |\n",
              "threads");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const ParallelResult& r : results) {
    if (r.files == 0 || r.one <= 0 || r.many <= 0) {
      std::printf("| %s | %zu | | | | | | | | | | | |\n", r.label.c_str(), r.files);
      continue;
    }
    auto mib = [](long kib) { return kib >= 0 ? Fmt(kib / 1024.0) : std::string("n/a"); };
    std::printf("| %s | %zu | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.label.c_str(), r.files,
                r.threads, Fmt(r.floor).c_str(), Fmt(r.one).c_str(), Fmt(r.many).c_str(), Fmt(r.one / r.floor).c_str(),
                Fmt(r.many / r.floor).c_str(), Fmt(r.one / r.many).c_str(),
                Fmt(r.one / (r.threads * r.many)).c_str(), mib(r.rssOne).c_str(), mib(r.rssMany).c_str(),
                Fmt(r.boundBytes / kMiB).c_str());
  }
  std::printf("\nBatch: best of %d runs of `movitrax 'DIR/*.gif' /Q` with MOVITRA_THREADS=1 and =threads; "
              "floor: median of 3 passes of zlib alone (level 9) over the set's bitmaps, one after another; "
              "efficiency: 1-thread time / (threads x threads time); peak RSS: the larger of 2 runs%s; the bound "
              "is the largest over the set's files of screen + (threads + 2) x largest bitmap + 16 MiB, and for a file "
              "whose images are decoded ahead 2 x threads x screen besides. Run on %s.\n",
              options.batchReps, results.empty() || results[0].rssExact ? "" : " (wait4, an upper bound)",
              CpuList().c_str());
  for (const ParallelResult& r : results) {
    if (r.exitCode != 0) std::printf("- %s: a batch run exited with %d.\n", r.label.c_str(), r.exitCode);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: movitra_bench [--parallel THREADS] [--reps N] [--min-seconds S] [--batch-reps N] "
               "[--movitrax PATH] --scratch DIR LABEL=DIR...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--parallel" && hasValue) {
      options.parallel = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--reps" && hasValue) {
      options.reps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--min-seconds" && hasValue) {
      options.minSeconds = std::atof(argv[++i]);
    } else if (arg == "--batch-reps" && hasValue) {
      options.batchReps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--movitrax" && hasValue) {
      options.movitrax = argv[++i];
    } else if (arg == "--scratch" && hasValue) {
      options.scratch = argv[++i];
    } else if (arg.find('=') != std::string::npos && arg[0] != '-') {
      const size_t eq = arg.find('=');
      options.sets.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      return Usage();
    }
  }
  if (options.scratch.empty() || options.sets.empty()) return Usage();
  mkdir(options.scratch.c_str(), 0777);
  if (options.parallel >= 0) {
    const int threads = options.parallel > 0 ? options.parallel : platform::UsableCpuCount();
    std::vector<ParallelResult> results;
    for (const auto& [label, dir] : options.sets) results.push_back(RunParallelSet(options, label, dir, threads));
    PrintParallelTable(options, results);
    return 0;
  }
  if (!bench::HaveGiflib()) std::fprintf(stderr, "giflib not available: the decoder comparison is skipped\n");
  if (!bench::ProgramOnPath("strace")) std::fprintf(stderr, "strace not found: system calls are not counted\n");

  std::vector<SetResult> results;
  for (const auto& [label, dir] : options.sets) results.push_back(RunSet(options, label, dir));
  PrintTable(options, results);
  return 0;
}
