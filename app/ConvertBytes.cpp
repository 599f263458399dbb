#include "app/ConvertBytes.h"

#include <cerrno>
#include <new>

#include "app/MovieBody.h"
#include "frames/BitmapWorkers.h"
#include "gif/GifStream.h"
#include "swf/SwfWriter.h"

namespace movitra {

BytesResult ConvertGifBytes(const uint8_t* gif, size_t size, const ConvertOptions& options) {
  BytesResult result;
  try {
    BodySpool spool(options.maxFileLength);
    InlineWorkers workers;
    Deflater deflater;
    const GifOpener open = [gif, size](GifStream& stream, bool) {
      stream.Open(gif, size);
      return 0;
    };
    const SpooledBody body = SpoolMovieBody(open, options, spool, workers, deflater, nullptr);
    if (body.problems.Refused()) {
      result.refusal = body.problems.Refusal();
      return result;
    }
    result.warning = body.problems.Warning();
    uint8_t header[kMaxHeaderLength];
    int headerLength = 0;
    BuildMovieHeader(body.summary, spool.Length(), header, headerLength);
    // A movie cut short for want of memory is no movie here: the page says
    // so rather than offer half of it.
    result.error = MovieError(spool, headerLength);
    if (result.error == 0 && body.problems.RanOutOfMemory()) result.error = ENOMEM;
    if (result.error != 0) return result;
    // The header goes in front of the body where it lies, without a second copy.
    result.movie = std::move(spool.Held());
    result.movie.insert(result.movie.begin(), header, header + headerLength);
  } catch (const std::bad_alloc&) {
    result.movie.clear();
    result.error = ENOMEM;
  }
  return result;
}

}  // namespace movitra
