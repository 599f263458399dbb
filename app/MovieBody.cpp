#include "app/MovieBody.h"

#include <cerrno>
#include <memory>
#include <new>

#include "gif/GifReader.h"
#include "gif/GifStream.h"
#include "swf/Spool.h"

namespace movitra {

namespace {

// Opens the GIF and has the reader hand its images to the sequencer; a file
// that cannot be opened is a problem of the input.
void ReadInto(const GifOpener& open, const ConvertOptions& options, FrameSequencer& sequencer,
              InputProblems& problems, std::unique_ptr<GifReader>& reader) {
  GifStream stream;
  int error = 0;
  if (options.timing) {
    // The first pass, for the delays, is not counted as reading.
    error = open(stream, false);
    if (error == 0) sequencer.PlanTiming(GifReader::ScanDelays(stream, options.pixelBudget));
    if (error == 0) error = stream.ReadError();
  }
  if (error == 0) error = open(stream, true);
  if (error == 0) {
    reader = std::make_unique<GifReader>(problems, options.pixelBudget);
    reader->Read(stream, sequencer);
    error = stream.ReadError();
  }
  // Whenever the system fails a read the input is refused, however much of
  // it was converted: only its end is a cut.
  if (error != 0) problems.Note(InputProblem{ProblemKind::kCannotRead, 0, 0, 0, error}, 0);
}

}  // namespace

SpooledBody SpoolMovieBody(const GifOpener& open, const ConvertOptions& options, BodySpool& spool,
                           BitmapWorkers& workers, Deflater& deflater, JobCounters* counters) {
  SpooledBody body;
  std::unique_ptr<FrameSequencer> sequencer;
  std::unique_ptr<GifReader> reader;
  try {
    sequencer = std::make_unique<FrameSequencer>(options, spool, workers, deflater, body.problems,
                                                 counters != nullptr ? &counters->images : nullptr);
    ReadInto(open, options, *sequencer, body.problems, reader);
  } catch (const std::bad_alloc&) {
    // Memory that runs out ends the file: the movie keeps the frames
    // converted so far.
    const int imagesMet = reader ? reader->ImagesMet() : 0;
    body.problems.Note(InputProblem{ProblemKind::kOutOfMemory, imagesMet, 0, 0, 0}, imagesMet);
  }
  reader.reset();  // the screen is not needed for what follows
  if (sequencer) {
    sequencer->Finish();
    body.summary = sequencer->Summary();
  }
  WriteEnd(spool);
  return body;
}

MovieHeader BuildMovieHeader(const MovieSummary& summary, uint64_t bodyLength, uint8_t* buffer, int& headerLength) {
  MovieHeader header;
  SetHeaderValues(header, summary.canvasWidth, summary.canvasHeight, summary.frameCount, summary.rate256);
  BuildHeader(header, bodyLength, buffer, headerLength);
  return header;
}

int MovieError(const BodySpool& spool, int headerLength) {
  if (spool.Error() != 0) return spool.Error();
  // The file length field is 32-bit: a larger movie cannot be written whole.
  return static_cast<uint64_t>(headerLength) + spool.Length() > spool.MaxLength() ? EFBIG : 0;
}

}  // namespace movitra
