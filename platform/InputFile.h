// Reading a file from start to end, in binary, unbuffered.
#pragma once

#include <cstddef>
#include <string>

namespace movitra {

namespace platform {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // 0, or the errno of the failure.
  int Open(const std::string& path);
  // Reads standard input instead (in binary).
  int OpenStandardInput();
  // Up to size bytes into buffer: the count read, 0 at the end, or minus
  // the errno of a failure.
  long Read(unsigned char* buffer, size_t size);
  // Goes to offset bytes from the file's start: 0, or the errno of the
  // failure.
  int SeekTo(unsigned long long offset);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }

 private:
  long handle_ = -1;
};

// The size in bytes of the regular file at path, or -1 for anything else
// (or what cannot be told): a guess made before reading, never relied on
// for how much is read.
long long RegularFileSize(const std::string& path);

}  // namespace platform

}  // namespace movitra
