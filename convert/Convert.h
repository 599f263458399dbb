// One conversion, whatever the GIF comes from and wherever its movie goes:
// the reader hands every image to the frame sequencer, which spools the
// movie body; once the body is complete its header is built and the movie
// delivered. The command line, the library and the browser build all
// convert through Convert, so that a movie is the same bytes everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/InputProblem.h"
#include "base/JobCounters.h"
#include "base/Limits.h"
#include "base/Switches.h"

namespace movitra {

class BitmapWorkers;

// Where the GIF comes from.
struct GifSource {
  enum class Kind { kFile, kBytes, kStandardInput };
  Kind kind = Kind::kFile;
  std::string path;               // kFile
  const uint8_t* data = nullptr;  // kBytes: size bytes, which must outlive the conversion
  size_t size = 0;

  static GifSource File(std::string path) { return {Kind::kFile, std::move(path), nullptr, 0}; }
  static GifSource Bytes(const uint8_t* data, size_t size) { return {Kind::kBytes, {}, data, size}; }
  // Read to its end before converting (in memory, past a share of it in a
  // private temporary file), so that /T can read it twice.
  static GifSource StandardInput() { return {Kind::kStandardInput, {}, nullptr, 0}; }
};

// Where the movie goes.
struct MovieSink {
  enum class Kind { kFile, kMemory, kStream };
  Kind kind = Kind::kFile;
  // kFile: written to a temporary file beside it and renamed over it only
  // when complete, so that an existing movie is never left half replaced.
  std::string path;
  // kFile: a missing folder of path is made (with its parents) once the
  // movie is there to be written.
  bool makeFolders = false;
  // kMemory: receives the whole SWF file; the body never touches the disk.
  std::vector<uint8_t>* movie = nullptr;
  // kStream: written in order and flushed (standard output).
  std::FILE* stream = nullptr;

  static MovieSink File(std::string path) { return {Kind::kFile, std::move(path), false, nullptr, nullptr}; }
  static MovieSink Memory(std::vector<uint8_t>& movie) { return {Kind::kMemory, {}, false, &movie, nullptr}; }
  static MovieSink Stream(std::FILE* stream) { return {Kind::kStream, {}, false, nullptr, stream}; }
};

// What memory that runs out while converting means for the movie.
enum class WhenMemoryRunsOut {
  kKeepMovieSoFar,  // the frames converted before it, with a warning (the command line)
  kFailMovie,       // no movie at all (a program wants the whole movie or an error)
};

// Bounds that tests lower to reach them with small inputs; nothing else
// changes them.
struct TestBounds {
  uint64_t maxFileLength = limits::kMaxFileLength;
  int compressionLevel = 9;  // zlib's; one it refuses makes every bitmap fail
};

struct ConvertRequest {
  GifSource source;
  MovieSink sink;
  Switches switches{};
  // The most image pixels (each image clipped to the screen) the GIF may
  // cover, and the largest screen it may have: a service lowers it to bound
  // the work of one request.
  uint64_t pixelBudget = limits::kMaxFilePixels;
  WhenMemoryRunsOut memoryRule = WhenMemoryRunsOut::kKeepMovieSoFar;
  // Threads that bitmaps may be handed to; without them the calling thread
  // does everything alone.
  BitmapWorkers* workers = nullptr;
  JobCounters* counters = nullptr;  // when given, adds what the conversion did
  TestBounds testBounds{};
};

// What those who embed or list a movie want to know of it, taken from what
// the sequencer and the header already hold.
struct MovieFacts {
  int width = 0;       // the stage in pixels (the header's rectangle / 20: at least 18)
  int height = 0;
  int frames = 0;      // the header's frame count: the ShowFrames, at most 65535
  int rate256 = 0;     // the header's frame rate, 8.8 fixed point
  int loops = -1;      // the GIF's loop count (with or without /L), -1 without a looping extension
  int images = 0;      // the GIF images taken
  uint64_t bytes = 0;  // the movie's length
  // Frames per second, exactly (with /T it may have a fraction: 8533/256).
  double Rate() const { return rate256 / 256.0; }
};

enum class Outcome {
  kConverted,  // the movie is where the sink says
  kRefused,    // the input cannot be read or is no GIF: no movie, and an existing file of its name stays
  kNotWritten, // the movie could not be made or delivered: nothing is left of it
};

struct ConvertResult {
  Outcome outcome = Outcome::kConverted;
  InputProblem refusal;  // kRefused: why
  int writeError = 0;    // kNotWritten: errno
  std::string warning;   // the input's first problem, worded ("" without one; never for a refusal)
  // The movie's facts, once its header is built: none for a refused input,
  // nor for one whose movie failed for want of memory.
  std::optional<MovieFacts> facts;

  bool Refused() const { return outcome == Outcome::kRefused; }
  bool Written() const { return outcome == Outcome::kConverted; }
  // The failure's words, the same for the command line (after "Error: ")
  // and the library: "cannot convert INPUT: REASON" for a refused input,
  // "cannot write OUTPUT: REASON" for a movie not written; "" for a movie
  // written.
  std::string ErrorWords(const std::string& input, const std::string& output) const;
};

// Whatever the input holds, this returns normally: bad input is a refusal or
// a warning, and a conversion that runs out of memory or cannot deliver its
// movie fails only itself.
ConvertResult Convert(const ConvertRequest& request);

// Whether a name ends in "gif", in any case: what a batch converts.
bool IsGifName(const std::string& path);
// The movie's name beside a GIF: its last three characters replaced by
// "swf".
std::string MovieNameFor(const std::string& input);

}  // namespace movitra
