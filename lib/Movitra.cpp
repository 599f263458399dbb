// The C library's entry points over the conversion core: each call on the
// caller's thread, with its own deflater and no workers.
#include "movitra/movitra.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "convert/Convert.h"

namespace {

using movitra::ConvertOptions;
using movitra::ConvertRequest;
using movitra::ConvertResult;
using movitra::GifSource;
using movitra::MovieSink;
using movitra::Outcome;
using movitra::ProblemKind;

constexpr unsigned kKnownFlags = MOVITRA_TRIM | MOVITRA_BORDER | MOVITRA_BACKGROUND | MOVITRA_PLACE_OBJECT2 |
                                 MOVITRA_TIMING | MOVITRA_LOOP;

// False for flags or a budget the library does not know.
bool ToOptions(const movitra_options& given, ConvertOptions& options) {
  if ((given.flags & ~kKnownFlags) != 0 || given.max_pixels > movitra::limits::kMaxFilePixels) return false;
  options.trim = (given.flags & MOVITRA_TRIM) != 0;
  options.border = (given.flags & MOVITRA_BORDER) != 0;
  options.background = (given.flags & MOVITRA_BACKGROUND) != 0;
  options.placeObject2 = (given.flags & MOVITRA_PLACE_OBJECT2) != 0;
  options.timing = (given.flags & MOVITRA_TIMING) != 0;
  options.loop = (given.flags & MOVITRA_LOOP) != 0;
  if (given.max_pixels != 0) options.pixelBudget = given.max_pixels;
  return true;
}

// The caller's copy of a movie's options: only a struct at least as large
// as this version's is read.
bool ReadOptions(const movitra_options* given, ConvertOptions& options) {
  return given != nullptr && given->size >= sizeof(movitra_options) && ToOptions(*given, options);
}

movitra_options FlagsOnly(unsigned flags) { return movitra_options{sizeof(movitra_options), flags, 0}; }

// A copy the caller frees with movitra_free (or NULL for no text); throws
// std::bad_alloc.
char* CopyText(const std::string& text) {
  if (text.empty()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

int ForWriteError(int error) {
  return error == EFBIG ? MOVITRA_ETOOLARGE : error == ENOMEM ? MOVITRA_ENOMEM : MOVITRA_EWRITE;
}

// A conversion's outcome as the library's result.
int ResultCode(const ConvertResult& result) {
  switch (result.outcome) {
    case Outcome::kRefused: return result.refusal.kind == ProblemKind::kNotAGif ? MOVITRA_ENOTGIF : MOVITRA_EREAD;
    case Outcome::kNotWritten: return ForWriteError(result.writeError);
    case Outcome::kConverted: break;
  }
  return MOVITRA_OK;
}

// Each call on the caller's thread alone. A movie cut short for want of
// memory is no movie for a program.
ConvertResult ConvertFor(GifSource source, MovieSink sink, const ConvertOptions& options) {
  ConvertRequest request{std::move(source), std::move(sink), options};
  request.memoryRule = movitra::WhenMemoryRunsOut::kFailMovie;
  return movitra::Convert(request);
}

}  // namespace

extern "C" {

int movitra_convert(const void* gif, size_t gif_size, unsigned flags, movitra_movie* movie) {
  const movitra_options options = FlagsOnly(flags);
  return movitra_convert_opts(gif, gif_size, &options, movie);
}

int movitra_convert_opts(const void* gif, size_t gif_size, const movitra_options* options, movitra_movie* movie) {
  if (movie == nullptr) return MOVITRA_EINVAL;
  *movie = movitra_movie{nullptr, 0, nullptr};
  ConvertOptions convert;
  if ((gif == nullptr && gif_size != 0) || !ReadOptions(options, convert)) return MOVITRA_EINVAL;
  static const unsigned char kNothing = 0;
  const auto* bytes = gif != nullptr ? static_cast<const uint8_t*>(gif) : &kNothing;
  try {
    std::vector<uint8_t> swf;
    const ConvertResult result = ConvertFor(GifSource::Bytes(bytes, gif_size), MovieSink::Memory(swf), convert);
    if (!result.Written()) return ResultCode(result);
    movitra_movie made{static_cast<unsigned char*>(std::malloc(swf.size())), swf.size(), nullptr};
    if (made.data == nullptr) return MOVITRA_ENOMEM;
    std::memcpy(made.data, swf.data(), swf.size());
    try {
      made.warning = CopyText(result.warning);
    } catch (const std::bad_alloc&) {
      std::free(made.data);
      return MOVITRA_ENOMEM;
    }
    *movie = made;
    return MOVITRA_OK;
  } catch (const std::bad_alloc&) {
    return MOVITRA_ENOMEM;
  }
}

void movitra_movie_free(movitra_movie* movie) {
  if (movie == nullptr) return;
  std::free(movie->data);
  std::free(movie->warning);
  *movie = movitra_movie{nullptr, 0, nullptr};
}

int movitra_convert_file(const char* gif_path, const char* swf_path, unsigned flags, char** warning) {
  const movitra_options options = FlagsOnly(flags);
  return movitra_convert_file_opts(gif_path, swf_path, &options, warning);
}

int movitra_convert_file_opts(const char* gif_path, const char* swf_path, const movitra_options* options,
                              char** warning) {
  if (warning != nullptr) *warning = nullptr;
  ConvertOptions convert;
  if (gif_path == nullptr || !ReadOptions(options, convert)) return MOVITRA_EINVAL;
  const std::string input = gif_path;
  if (swf_path == nullptr && !movitra::IsGifName(input)) return MOVITRA_EINVAL;
  try {
    const std::string output = swf_path != nullptr ? std::string(swf_path) : movitra::MovieNameFor(input);
    const ConvertResult result = ConvertFor(GifSource::File(input), MovieSink::File(output), convert);
    if (warning != nullptr) *warning = CopyText(result.Written() ? result.warning : result.ErrorWords(input, output));
    return ResultCode(result);
  } catch (const std::bad_alloc&) {
    return MOVITRA_ENOMEM;
  }
}

void movitra_free(void* memory) { std::free(memory); }

const char* movitra_strerror(int code) {
  switch (code) {
    case MOVITRA_OK: return "success";
    case MOVITRA_ENOTGIF: return "not a GIF file";
    case MOVITRA_EREAD: return "the input cannot be read";
    case MOVITRA_EWRITE: return "the movie cannot be written";
    case MOVITRA_EINVAL: return "invalid argument";
    case MOVITRA_ENOMEM: return "not enough memory";
    case MOVITRA_ETOOLARGE: return "the movie would be larger than an SWF file can be";
    default: return "unknown error";
  }
}

const char* movitra_version(void) { return MOVITRA_VERSION; }

}  // extern "C"
