#include "convert/Convert.h"

#include <cerrno>
#include <memory>
#include <new>

#include "base/Ascii.h"
#include "convert/GifInput.h"
#include "convert/MovieOutput.h"
#include "frames/BitmapWorkers.h"
#include "frames/FrameSequencer.h"
#include "gif/GifReader.h"
#include "gif/GifStream.h"
#include "platform/ErrorText.h"
#include "swf/SwfWriter.h"

namespace movitra {

namespace {

struct SpooledBody {
  MovieSummary summary;
  InputProblems problems;
};

// Has the reader hand the GIF's images to the sequencer; a GIF that cannot
// be opened or read is a problem of the input.
void ReadInto(const GifInput& input, const ConvertOptions& options, FrameSequencer& sequencer,
              InputProblems& problems, std::unique_ptr<GifReader>& reader) {
  GifStream stream;
  int error = 0;
  if (options.timing) {
    // The first pass, for the delays, is not counted as reading.
    error = input.Open(stream, false);
    if (error == 0) sequencer.PlanTiming(GifReader::ScanDelays(stream, options.pixelBudget));
    if (error == 0) error = stream.ReadError();
  }
  if (error == 0) error = input.Open(stream, true);
  if (error == 0) {
    reader = std::make_unique<GifReader>(problems, options.pixelBudget);
    reader->Read(stream, sequencer);
    error = stream.ReadError();
  }
  // Whenever the system fails a read the input is refused, however much of
  // it was converted: only its end is a cut.
  if (error != 0) problems.Note(InputProblem{ProblemKind::kCannotRead, 0, 0, 0, error}, 0);
}

// Reads the GIF and spools its movie body, End tag included. Whatever the
// input holds, it returns normally with every frame converted so far
// spooled; memory that runs out ends the file like a damaged block does.
// Only a tag writer without memory throws std::bad_alloc: the movie cannot
// be made then.
SpooledBody SpoolMovieBody(const GifInput& input, const ConvertRequest& request, BodySpool& spool,
                           BitmapWorkers& workers, Deflater& deflater) {
  SpooledBody body;
  std::unique_ptr<FrameSequencer> sequencer;
  std::unique_ptr<GifReader> reader;
  try {
    std::atomic<uint64_t>* images = request.counters != nullptr ? &request.counters->images : nullptr;
    sequencer = std::make_unique<FrameSequencer>(request.options, spool, workers, deflater, body.problems, images);
    ReadInto(input, request.options, *sequencer, body.problems, reader);
  } catch (const std::bad_alloc&) {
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

MovieFacts FactsOf(const MovieHeader& header, const MovieSummary& summary, uint64_t movieLength) {
  MovieFacts facts;
  facts.width = header.xMax / 20;
  facts.height = header.yMax / 20;
  facts.frames = header.frameCount;
  facts.rate256 = header.rate256;
  facts.loops = summary.loopCount;
  facts.images = summary.images;
  facts.bytes = movieLength;
  return facts;
}

void NotWritten(ConvertResult& result, int error) {
  result.outcome = Outcome::kNotWritten;
  result.writeError = error;
}

void ConvertInto(const ConvertRequest& request, ConvertResult& result) {
  GifInput input(request.source, request.counters != nullptr ? &request.counters->bytesRead : nullptr);
  if (const int error = input.Prepare()) {
    result.outcome = Outcome::kRefused;
    result.refusal = InputProblem{ProblemKind::kCannotRead, 0, 0, 0, error};
    return;
  }
  InlineWorkers inlineWorkers;
  Deflater ownDeflater;
  const std::unique_ptr<BodySpool> spool = MakeBodySpool(request.sink, request.options.maxFileLength);
  const SpooledBody body =
      SpoolMovieBody(input, request, *spool, request.workers != nullptr ? *request.workers : inlineWorkers,
                     request.deflater != nullptr ? *request.deflater : ownDeflater);
  if (body.problems.Refused()) {
    result.outcome = Outcome::kRefused;
    result.refusal = body.problems.Refusal();
    return;
  }
  result.warning = body.problems.Warning();
  if (request.memoryRule == WhenMemoryRunsOut::kFailMovie && body.problems.RanOutOfMemory()) {
    NotWritten(result, ENOMEM);
    return;
  }
  const MovieSummary& summary = body.summary;
  MovieHeader header;
  SetHeaderValues(header, summary.canvasWidth, summary.canvasHeight, summary.frameCount, summary.rate256);
  uint8_t bytes[kMaxHeaderLength];
  int headerLength = 0;
  BuildHeader(header, spool->Length(), bytes, headerLength);
  result.facts = FactsOf(header, summary, static_cast<uint64_t>(headerLength) + spool->Length());
  if (const int error = DeliverMovie(request.sink, *spool, bytes, headerLength)) {
    NotWritten(result, error);
  } else if (request.counters != nullptr) {
    request.counters->bytesWritten += result.facts->bytes;
  }
}

}  // namespace

ConvertResult Convert(const ConvertRequest& request) {
  ConvertResult result;
  // Whatever the conversion runs out of fails this movie, never its caller.
  try {
    ConvertInto(request, result);
  } catch (const std::bad_alloc&) {
    // The warning stays: it tells what was wrong with the input all the same.
    if (request.sink.kind == MovieSink::Kind::kMemory) request.sink.movie->clear();
    result.facts.reset();
    NotWritten(result, ENOMEM);
  }
  return result;
}

std::string ConvertResult::ErrorWords(const std::string& input, const std::string& output) const {
  switch (outcome) {
    case Outcome::kRefused: return "cannot convert " + input + ": " + DescribeProblem(refusal);
    case Outcome::kNotWritten: return "cannot write " + output + ": " + platform::ErrorText(writeError);
    case Outcome::kConverted: break;
  }
  return "";
}

bool IsGifName(const std::string& path) {
  const size_t n = path.size();
  return n >= 3 && UpperCaseAscii(path[n - 3]) == 'G' && UpperCaseAscii(path[n - 2]) == 'I' &&
         UpperCaseAscii(path[n - 1]) == 'F';
}

std::string MovieNameFor(const std::string& input) {
  std::string output = input;
  if (IsGifName(input)) output.replace(input.size() - 3, 3, "swf");
  return output;
}

}  // namespace movitra
