// The C library's entry points over the conversion core: each call on the
// caller's thread, with no workers.
#include "movitra/movitra.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "base/Switches.h"
#include "convert/Convert.h"

namespace {

using movitra::ConvertRequest;
using movitra::ConvertResult;
using movitra::GifSource;
using movitra::MovieSink;
using movitra::Outcome;
using movitra::ProblemKind;
using movitra::Switches;

// Takes the caller's options into request: "", or which argument is wrong
// and why. Each call runs on the caller's thread alone, and a movie cut
// short for want of memory is no movie for a program.
std::string TakeOptions(const movitra_options* given, ConvertRequest& request) {
  // The order counts: the pointer is tested before it is followed, and size before flags and
  // max_pixels, since a caller with a smaller struct may not own those bytes. The request is
  // changed only once every test has passed.
  if (given == nullptr) return "options is NULL";
  // Only a struct at least as large as this version's is read.
  if (given->size < sizeof(movitra_options)) {
    return "options->size is " + std::to_string(given->size) + ", less than this version's " +
           std::to_string(sizeof(movitra_options));
  }
  // The message gives the unknown bits alone, in decimal: with bit 1 known and bit 7 not, flags of
  // 130 are reported as 128.
  if (const unsigned unknown = given->flags & ~movitra::KnownSwitchFlags()) {
    return "flags holds bits the library does not know (" + std::to_string(unknown) + ")";
  }
  if (given->max_pixels > movitra::limits::kMaxFilePixels) {
    return "max_pixels is " + std::to_string(given->max_pixels) + ", more than 2^34";
  }
  request.switches = movitra::SwitchesOfFlags(given->flags);
  // Zero keeps the budget the request was made with; it does not mean that no pixels are allowed.
  if (given->max_pixels != 0) request.pixelBudget = given->max_pixels;
  request.memoryRule = movitra::WhenMemoryRunsOut::kFailMovie;
  return "";
}

// "" when facts can be filled (or is NULL), else why not.
std::string CheckFacts(const movitra_facts* facts) {
  // A larger struct passes too, as a caller's later header may have added fields after the ones
  // used here.
  if (facts == nullptr || facts->size >= sizeof(movitra_facts)) return "";
  return "facts->size is " + std::to_string(facts->size) + ", less than this version's " +
         std::to_string(sizeof(movitra_facts));
}

// The result's facts for the caller: all of them for a movie made, else the
// system's error alone.
void GiveFacts(const ConvertResult& result, movitra_facts* facts) {
  if (facts == nullptr) return;
  // The reset on the next line wipes size with the rest, so the caller's value is saved here and
  // put back after it.
  const size_t size = facts->size;
  *facts = movitra_facts{};
  facts->size = size;
  if (result.Written() && result.facts) {
    const movitra::MovieFacts& f = *result.facts;
    facts->width = static_cast<unsigned>(f.width);
    facts->height = static_cast<unsigned>(f.height);
    facts->frames = static_cast<unsigned>(f.frames);
    facts->images = static_cast<unsigned>(f.images);
    facts->rate = f.Rate();
    facts->loops = f.loops;
    facts->bytes = f.bytes;
  } else if (result.Refused()) {
    facts->os_error = result.refusal.error;
  } else if (result.writeError != EFBIG && result.writeError != ENOMEM) {
    // EFBIG and ENOMEM leave os_error at 0, because ForWriteError gives them results of their own
    // and the field belongs to MOVITRA_EWRITE here.
    facts->os_error = result.writeError;
  }
}

// The size is this version's, so the struct passes TakeOptions, and a max_pixels of 0 selects the
// default budget.
movitra_options FlagsOnly(unsigned flags) { return movitra_options{sizeof(movitra_options), flags, 0}; }

// Runs a call's body with no exception let out: memory that runs out
// anywhere in it is MOVITRA_ENOMEM.
template <typename Body>
int Guarded(const Body& body) noexcept {
  // The body may throw std::bad_alloc and nothing else: noexcept turns any other exception into
  // std::terminate rather than let it unwind into a C caller.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return MOVITRA_ENOMEM;
  }
}

// A copy the caller frees with movitra_free (or NULL for no text); throws
// std::bad_alloc.
char* CopyText(const std::string& text) {
  // No text becomes NULL, not "", which is how a caller tells a conversion without a warning.
  if (text.empty()) return nullptr;
  // One byte more than the text for its terminator, so "abc" takes 4. It must come from malloc,
  // because movitra_free and movitra_movie_free give it back with free.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Lets a unique_ptr own memory from malloc, which the default deleter would wrongly pass to
// delete.
struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};

// Two error numbers mean more than a failed write: EFBIG stands for a movie past the SWF length
// limit, ENOMEM for memory that ran out.
int ForWriteError(int error) {
  return error == EFBIG ? MOVITRA_ETOOLARGE : error == ENOMEM ? MOVITRA_ENOMEM : MOVITRA_EWRITE;
}

// A conversion's outcome as the library's result.
int ResultCode(const ConvertResult& result) {
  switch (result.outcome) {
    // Every refusal but kNotAGif counts as a read error.
    case Outcome::kRefused: return result.refusal.kind == ProblemKind::kNotAGif ? MOVITRA_ENOTGIF : MOVITRA_EREAD;
    case Outcome::kNotWritten: return ForWriteError(result.writeError);
    case Outcome::kConverted: break;
  }
  return MOVITRA_OK;
}

}  // namespace

extern "C" {

int movitra_convert(const void* gif, size_t gif_size, unsigned flags, movitra_movie* movie) {
  const movitra_options options = FlagsOnly(flags);
  return movitra_convert_opts(gif, gif_size, &options, movie);
}

int movitra_convert_opts(const void* gif, size_t gif_size, const movitra_options* options, movitra_movie* movie) {
  return movitra_convert_facts(gif, gif_size, options, movie, nullptr);
}

// The other two in-memory calls end up here, so argument checks and ownership rules need changing
// in this one place.
int movitra_convert_facts(const void* gif, size_t gif_size, const movitra_options* options, movitra_movie* movie,
                          movitra_facts* facts) {
  // Tested first because *movie is cleared next, before anything can fail; each later error return
  // thus leaves it with NULL and 0.
  if (movie == nullptr) return MOVITRA_EINVAL;
  *movie = movitra_movie{nullptr, 0, nullptr};
  static const unsigned char kNothing = 0;
  // An empty input may come as NULL with size 0; it then gets a valid address to point at and goes
  // through Convert like other input. NULL with a size above 0 is turned down below, before
  // Convert runs.
  const auto* bytes = gif != nullptr ? static_cast<const uint8_t*>(gif) : &kNothing;
  return Guarded([&]() -> int {
    std::vector<uint8_t> swf;
    ConvertRequest request{GifSource::Bytes(bytes, gif_size), MovieSink::Memory(swf)};
    // TakeOptions also fills in the request, so it has to run before Convert. The words it and
    // CheckFacts return are dropped, as this call has no place to put them.
    if ((gif == nullptr && gif_size != 0) || !TakeOptions(options, request).empty() || !CheckFacts(facts).empty()) {
      return MOVITRA_EINVAL;
    }
    const ConvertResult result = movitra::Convert(request);
    GiveFacts(result, facts);
    if (!result.Written()) return ResultCode(result);
    // The buffer is owned here until the movie is complete: CopyText below can throw, and the
    // deleter then frees the bytes while *movie stays empty.
    std::unique_ptr<unsigned char, FreeDeleter> data(static_cast<unsigned char*>(std::malloc(swf.size())));
    if (data == nullptr) return MOVITRA_ENOMEM;
    std::memcpy(data.get(), swf.data(), swf.size());
    char* warning = CopyText(result.warning);
    *movie = movitra_movie{data.release(), swf.size(), warning};
    return MOVITRA_OK;
  });
}

void movitra_movie_free(movitra_movie* movie) {
  if (movie == nullptr) return;
  // free accepts NULL, and the fields are reset afterwards, so a second call on the same movie
  // does nothing.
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
  return movitra_convert_file_facts(gif_path, swf_path, options, warning, nullptr);
}

// The two simpler file calls pass through here. Problems with the arguments are gathered as words
// in wrong, and the first one found is the one reported.
int movitra_convert_file_facts(const char* gif_path, const char* swf_path, const movitra_options* options,
                               char** warning, movitra_facts* facts) {
  // Cleared before the guarded body, so that a caller sees NULL even when memory runs out before
  // any words are made.
  if (warning != nullptr) *warning = nullptr;
  return Guarded([&]() -> int {
    // Wrong arguments are told which and why, as failures are.
    std::string wrong = gif_path == nullptr ? "gif_path is NULL" : "";
    // A std::string must not be built from NULL, so an empty name stands in until wrong is looked
    // at.
    const std::string input = gif_path != nullptr ? gif_path : "";
    // The ending matters only when the movie's name has to be derived from it; with swf_path
    // given, the input may have any name.
    if (wrong.empty() && swf_path == nullptr && !movitra::IsGifName(input)) {
      wrong = "swf_path is needed, since gif_path does not end in gif: " + input;
    }
    // This runs even when wrong is already set, so MovieNameFor has to accept an empty name and
    // one without the gif ending.
    const std::string output = swf_path != nullptr ? std::string(swf_path) : movitra::MovieNameFor(input);
    ConvertRequest request{GifSource::File(input), MovieSink::File(output)};
    if (wrong.empty()) wrong = TakeOptions(options, request);
    if (wrong.empty()) wrong = CheckFacts(facts);
    if (!wrong.empty()) {
      if (warning != nullptr) *warning = CopyText(wrong);
      return MOVITRA_EINVAL;
    }
    const ConvertResult result = movitra::Convert(request);
    GiveFacts(result, facts);
    // One pointer serves both cases: the warning of a movie that was made, or the error's words
    // when none was.
    if (warning != nullptr) *warning = CopyText(result.Written() ? result.warning : result.ErrorWords(input, output));
    return ResultCode(result);
  });
}

int movitra_parse_switches(const char* text, unsigned* flags) {
  if (text == nullptr || flags == nullptr) return MOVITRA_EINVAL;
  return Guarded([&]() -> int {
    // Switches gather in a local, so an unknown one returns with *flags untouched. Text that is
    // empty or all white space gives 0.
    unsigned parsed = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
      const movitra::SwitchEntry* entry = movitra::FindConversionSwitch(word);
      if (entry == nullptr) return MOVITRA_EINVAL;
      // An entry without a value clears its flag, so the last of an opposing pair wins: "/3 /T /2"
      // goes from 8 to 24 and ends at 16.
      parsed = entry->value ? parsed | entry->flag : parsed & ~entry->flag;
    }
    *flags = parsed;
    return MOVITRA_OK;
  });
}

const char* movitra_switch_names(void) {
  // Built once without memory of its own, so that no call can fail.
  static const auto names = [] {
    // The zero fill supplies the string's terminator. This runs on the first call only, and the
    // language makes other threads wait until a local static is ready.
    std::array<char, 64> text{};
    size_t used = 0;
    for (size_t i = 0; i < movitra::kConversionSwitchCount; ++i) {
      // Copying a name stops while two places are still free, one for the separator and one for
      // the terminator.
      for (const char* c = movitra::kConversionSwitches[i].name; *c != '\0' && used + 2 < text.size(); ++c) {
        text[used++] = *c;
      }
      if (i + 1 < movitra::kConversionSwitchCount) text[used++] = ' ';
    }
    return text;
  }();
  // The text is static storage and must not be given to movitra_free.
  return names.data();
}

// Freeing happens inside the library so that the memory returns to the C runtime that allocated
// it; on Windows the caller's may be another.
void movitra_free(void* memory) { std::free(memory); }

// The words are string literals, valid for the whole run and not to be freed.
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
