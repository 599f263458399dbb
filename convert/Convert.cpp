#include "convert/Convert.h"

#include <cerrno>
#include <memory>
#include <new>

#include "base/Ascii.h"
#include "base/Limits.h"
#include "convert/DecodeAhead.h"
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

// One conversion in stages: the input made ready, the body read (the
// reader handing every image to the sequencer, which spools the tags), the
// movie finished and delivered. Memory that runs out while the body is read
// ends the file where it ran out, like a damaged block: the movie keeps the
// frames converted before. Anywhere else it fails the movie.
class Conversion {
 public:
  explicit Conversion(const ConvertRequest& request)
      : request_(request),
        input_(request.source, request.switches.timing ? 2 : 1,
               request.counters != nullptr ? &request.counters->bytesRead : nullptr) {}

  // Runs the stages, from where an earlier call stopped.
  void Run() {
    if (stage_ == Stage::kStart) Start();
    if (stage_ == Stage::kReading) ReadBody();
    if (stage_ == Stage::kFinishing) Finish();
  }
  // After memory ran out: whether Run may go on.
  bool GoOnWithoutMemory();
  ConvertResult TakeResult() { return std::move(result_); }

 private:
  enum class Stage { kStart, kReading, kFinishing, kDone };
  void Start();
  void ReadBody();
  // Has the reader hand the GIF's images to the sequencer; a GIF that
  // cannot be opened or read is a problem of the input.
  void ReadInto(FrameSequencer& sequencer, BitmapWorkers& workers);
  void Finish();
  void Deliver(const MovieSummary& summary);
  void NotWritten(int error) {
    result_.outcome = Outcome::kNotWritten;
    result_.writeError = error;
  }

  const ConvertRequest& request_;
  Stage stage_ = Stage::kStart;
  ConvertResult result_;
  GifInput input_;
  InlineWorkers inlineWorkers_;
  std::unique_ptr<BodySpool> spool_;
  InputProblems problems_;
  std::unique_ptr<FrameSequencer> sequencer_;
  std::unique_ptr<GifReader> reader_;
};

void Conversion::Start() {
  stage_ = Stage::kDone;
  if (const int error = input_.Prepare()) {
    result_.outcome = Outcome::kRefused;
    result_.refusal = InputProblem{ProblemKind::kCannotRead, 0, 0, 0, error};
    return;
  }
  spool_ = MakeBodySpool(request_.sink, request_.testBounds.maxFileLength);
  stage_ = Stage::kReading;
}

void Conversion::ReadBody() {
  std::atomic<uint64_t>* images = request_.counters != nullptr ? &request_.counters->images : nullptr;
  BitmapWorkers& workers = request_.workers != nullptr ? *request_.workers : inlineWorkers_;
  sequencer_ = std::make_unique<FrameSequencer>(request_.switches, request_.testBounds.compressionLevel, *spool_,
                                                workers, problems_, images);
  ReadInto(*sequencer_, workers);
  stage_ = Stage::kFinishing;
}

void Conversion::ReadInto(FrameSequencer& sequencer, BitmapWorkers& workers) {
  GifStream stream;
  int error = 0;
  // With threads to spare, a file large enough is outlined first, so that
  // its images can be decoded on the workers ahead of the reader.
  const bool mayGoAhead = workers.Threads() >= tuning::kDecodeAheadThreads &&
                          input_.Length() >= static_cast<long long>(tuning::kDecodeAheadSmallestFile);
  GifOutline outline;
  std::unique_ptr<ImagesDecodedAhead> ahead;
  if (request_.switches.timing || mayGoAhead) {
    if (!request_.switches.timing) input_.ReadOnceMore();
    error = input_.Open(stream);
    if (error == 0) outline = GifReader::Outline(stream, request_.pixelBudget);
    if (error == 0 && request_.switches.timing) sequencer.PlanTiming(outline.Delays());
    if (error == 0) error = stream.ReadError();
    if (error == 0 && mayGoAhead && DecodingAheadPays(outline, workers.Threads())) {
      ahead = std::make_unique<ImagesDecodedAhead>(input_, outline, workers);
    }
  }
  if (error == 0) error = input_.Open(stream);
  if (error == 0) {
    reader_ = std::make_unique<GifReader>(problems_, request_.pixelBudget);
    reader_->Read(stream, sequencer, ahead.get());
    error = stream.ReadError();
  }
  // Whenever the system fails a read the input is refused, however much of
  // it was converted: only its end is a cut.
  if (error != 0) problems_.Note(InputProblem{ProblemKind::kCannotRead, 0, 0, 0, error}, 0);
}

bool Conversion::GoOnWithoutMemory() {
  if (stage_ == Stage::kReading) {
    const int imagesMet = reader_ ? reader_->ImagesMet() : 0;
    problems_.Note(InputProblem{ProblemKind::kOutOfMemory, imagesMet, 0, 0, 0}, imagesMet);
    stage_ = Stage::kFinishing;
    return true;
  }
  // The warning stays: it tells what was wrong with the input all the same.
  if (request_.sink.kind == MovieSink::Kind::kMemory) request_.sink.movie->clear();
  result_.facts.reset();
  NotWritten(ENOMEM);
  stage_ = Stage::kDone;
  return false;
}

void Conversion::Finish() {
  stage_ = Stage::kDone;
  reader_.reset();  // the screen is not needed for what follows
  MovieSummary summary;
  if (sequencer_) {
    sequencer_->Finish();
    summary = sequencer_->Summary();
  }
  WriteEnd(*spool_);
  if (problems_.Refused()) {
    result_.outcome = Outcome::kRefused;
    result_.refusal = problems_.Refusal();
    return;
  }
  result_.warning = problems_.Warning();
  if (request_.memoryRule == WhenMemoryRunsOut::kFailMovie && problems_.RanOutOfMemory()) return NotWritten(ENOMEM);
  Deliver(summary);
}

void Conversion::Deliver(const MovieSummary& summary) {
  MovieHeader header;
  SetHeaderValues(header, summary.canvasWidth, summary.canvasHeight, summary.frameCount, summary.rate256);
  uint8_t bytes[kMaxHeaderLength];
  int headerLength = 0;
  BuildHeader(header, spool_->Length(), bytes, headerLength);
  result_.facts = FactsOf(header, summary, static_cast<uint64_t>(headerLength) + spool_->Length());
  if (const int error = DeliverMovie(request_.sink, *spool_, bytes, headerLength)) {
    NotWritten(error);
  } else if (request_.counters != nullptr) {
    request_.counters->bytesWritten += result_.facts->bytes;
  }
}

}  // namespace

ConvertResult Convert(const ConvertRequest& request) {
  Conversion conversion(request);
  // The one place where running out of memory is caught, wherever it ran
  // out: it fails this movie, never its caller.
  for (bool running = true; running;) {
    try {
      conversion.Run();
      running = false;
    } catch (const std::bad_alloc&) {
      running = conversion.GoOnWithoutMemory();
    }
  }
  return conversion.TakeResult();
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
