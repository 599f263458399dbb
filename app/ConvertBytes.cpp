#include "app/ConvertBytes.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "frames/BitmapWorkers.h"
#include "gif/GifConverter.h"
#include "platform/Framework.h"
#include "swf/SwfWriter.h"

BytesResult ConvertGifBytes(const uint8_t* gif, size_t size, const JobOptions& options) {
  BytesResult result;
  try {
    BodySpool spool;
    InlineWorkers workers;
    Deflater deflater;
    MovieHeader header;
    bool outOfMemory = false;
    {
      auto converter = std::make_unique<CGifConverter>(spool, workers, deflater);
      ApplyOptions(*converter, options);
      converter->Convert(gif, size);
      SetHeaderValues(header, *converter);
      result.warning = converter->problem;
      outOfMemory = converter->outOfMemory;
    }
    WriteEnd(spool);
    uint8_t buffer[30];
    int headerLength = 0;
    BuildHeader(header, spool.Length(), buffer, headerLength);
    // A movie cut short for want of memory is no movie here: the page says
    // so rather than offer half of it.
    int error = MovieError(spool, headerLength);
    if (error == 0 && outOfMemory) error = ENOMEM;
    if (error != 0) {
      result.ok = false;
      result.error = platform::ErrorText(error);
      return result;
    }
    // The header goes in front of the body where it lies, without a second copy.
    result.movie = std::move(spool.Held());
    result.movie.insert(result.movie.begin(), buffer, buffer + headerLength);
  } catch (const std::bad_alloc&) {
    result.movie.clear();
    result.ok = false;
    result.error = platform::ErrorText(ENOMEM);
  }
  return result;
}
