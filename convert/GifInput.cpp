#include "convert/GifInput.h"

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
    error = Keep(block.data(), static_cast<size_t>(n));
  }
  return error;
}

int GifInput::Keep(const uint8_t* data, size_t size) {
  if (file_ == nullptr && held_.size() + size <= tuning::kStandardInputHeldInMemory) {
    held_.insert(held_.end(), data, data + size);
    return 0;
  }
  if (file_ == nullptr) {
    if (const int error = platform::OpenAnonymousTempFile(file_)) return error;
    if (!Write(held_.data(), held_.size())) return platform::ErrnoOr(EIO);
    std::vector<uint8_t>().swap(held_);
  }
  return Write(data, size) ? 0 : platform::ErrnoOr(EIO);
}

bool GifInput::HoldWhole(uint64_t smallest, uint64_t largest) {
  if (whole_ != nullptr) return true;
  if (source_.kind == GifSource::Kind::kBytes) {
    if (source_.size < smallest || source_.size > largest) return false;
    whole_ = source_.data;
    wholeSize_ = source_.size;
    return true;
  }
  if (source_.kind != GifSource::Kind::kFile) return false;
  const long long size = platform::RegularFileSize(source_.path);
  if (size < 0 || static_cast<uint64_t>(size) < smallest || static_cast<uint64_t>(size) > largest) return false;
  platform::InputFile input;
  if (input.Open(source_.path) != 0) return false;
  // As much as the file holds by the time it is read, within the bound.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
  size_t length = 0;
  for (long n = 1; n > 0;) {
    if (length == bytes.size()) {
      if (bytes.size() > largest) return false;
      bytes.resize(bytes.size() * 2);
    }
    n = input.Read(bytes.data() + length, bytes.size() - length);
    if (n < 0) return false;
    length += static_cast<size_t>(n);
  }
  bytes.resize(length);
  wholeFile_.swap(bytes);
  whole_ = wholeFile_.data();
  wholeSize_ = wholeFile_.size();
  if (bytesRead_ != nullptr) *bytesRead_ += wholeSize_;
  return true;
}

int GifInput::Open(GifStream& stream) {
  if (whole_ != nullptr) {
    stream.Open(whole_, wholeSize_);
    return 0;
  }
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
