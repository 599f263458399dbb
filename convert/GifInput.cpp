/*
 * Gives each pass over a GIF a stream from its first byte, whatever the source. Files and byte
 * arrays are opened directly, but standard input can be read only once, so Prepare must drain it
 * through Keep before Open serves the kept copy from held_ or file_. Length and OpenAt turn
 * standard input down with -1 and EINVAL.
 */
#include "convert/GifInput.h"

#include <algorithm>
#include <cerrno>

#include "base/Limits.h"
#include "gif/GifStream.h"
#include "platform/ErrorText.h"
#include "platform/InputFile.h"
#include "platform/TempFile.h"

namespace movitra {

namespace {

constexpr size_t kReadBlock = size_t{1} << 16;

}  // namespace

GifInput::GifInput(const GifSource& source, int passes, std::atomic<uint64_t>* bytesRead)
    : source_(source), passesLeft_(passes), bytesRead_(bytesRead) {}

GifInput::~GifInput() {
  if (file_ != nullptr) std::fclose(file_);
}

int GifInput::Prepare() {
  if (source_.kind != GifSource::Kind::kStandardInput) return 0;
  platform::InputFile input;
  int error = input.OpenStandardInput();
  std::vector<uint8_t> block(kReadBlock);
  for (long n = 1; error == 0 && n > 0;) {
    n = input.Read(block.data(), block.size());
    if (n < 0) return static_cast<int>(-n);
    // At the end of input n is 0: Keep then adds nothing and the loop stops.
    error = Keep(block.data(), static_cast<size_t>(n));
  }
  return error;
}

int GifInput::Keep(const uint8_t* data, size_t size) {
  // Once file_ exists, even a small block goes there, so the bytes stay in order.
  if (file_ == nullptr && held_.size() + size <= tuning::kStandardInputHeldInMemory) {
    held_.insert(held_.end(), data, data + size);
    return 0;
  }
  if (file_ == nullptr) {
    if (const int error = platform::OpenAnonymousTempFile(file_)) return error;
    if (!Write(held_.data(), held_.size())) return platform::ErrnoOr(EIO);
    // Swapping frees the buffer's memory, which clear() would keep.
    std::vector<uint8_t>().swap(held_);
  }
  return Write(data, size) ? 0 : platform::ErrnoOr(EIO);
}

long long GifInput::Length() const {
  switch (source_.kind) {
    case GifSource::Kind::kFile: return platform::RegularFileSize(source_.path);
    case GifSource::Kind::kBytes: return static_cast<long long>(source_.size);
    case GifSource::Kind::kStandardInput: break;
  }
  return -1;
}

int GifInput::OpenAt(GifStream& stream, uint64_t offset) const {
  switch (source_.kind) {
    case GifSource::Kind::kFile: return stream.OpenAt(source_.path, offset);
    case GifSource::Kind::kBytes: {
      // An offset past the end gives an empty stream: with 100 bytes, offset 130 becomes 100 and
      // leaves 0.
      const size_t at = static_cast<size_t>(std::min<uint64_t>(offset, source_.size));
      stream.Open(source_.data + at, source_.size - at);
      return 0;
    }
    case GifSource::Kind::kStandardInput: break;
  }
  return EINVAL;
}

int GifInput::Open(GifStream& stream) {
  // With two passes the count falls to 1, then 0, so only the second reports to bytesRead_ and a
  // file isn't counted twice.
  const bool last = --passesLeft_ <= 0;
  switch (source_.kind) {
    case GifSource::Kind::kFile: return stream.Open(source_.path, last ? bytesRead_ : nullptr);
    case GifSource::Kind::kBytes: stream.Open(source_.data, source_.size); return 0;
    case GifSource::Kind::kStandardInput: break;
  }
  if (file_ != nullptr) return stream.Open(file_);
  stream.Open(held_.data(), held_.size());
  return 0;
}

}  // namespace movitra
