/*
 * Creates temporary files for two uses: a spool whose name is already gone when the caller gets
 * the stream, and an output that is built beside its target and then renamed over it. Both turn a
 * name pattern into an open stream through one helper. A failure gives a null stream or false and
 * puts errno in error, which success leaves untouched.
 */
#include "platform/TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// Room for ".", ".XXXXXX.tmp" and the name within the usual 255-byte limit.
constexpr size_t kMaxNameInTemp = 200;

std::FILE* OpenFromTemplate(std::string pattern, int suffixLength, std::string* path, int& error) {
  // The template call writes the chosen characters over the X's, so it needs a writable,
  // terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = suffixLength > 0 ? mkstemps(buffer.data(), suffixLength) : mkstemp(buffer.data());
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  if (path != nullptr) *path = buffer.data();
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    // Kept before the cleanup calls, which may change errno.
    error = errno;
    close(fd);
    unlink(buffer.data());
    return nullptr;
  }
  return file;
}

// The mode a newly created file gets; the mask can only be read by setting
// it, so once per run is enough.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

std::FILE* OpenAnonymousTempFile(int& error) {
  const char* dir = std::getenv("TMPDIR");
  const std::string base = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  std::string path;
  std::FILE* file = OpenFromTemplate(base + "/movitra-spool-XXXXXX", 0, &path, error);
  if (file != nullptr) unlink(path.c_str());
  return file;
}

std::FILE* CreateTempBeside(const std::string& target, std::string& tempPath, int& error) {
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kMaxNameInTemp);
  // For "out/a.avi" the pattern is "out/.a.avi.XXXXXX.tmp"; 4 is the length of ".tmp", which
  // follows the X's.
  std::FILE* file = OpenFromTemplate(directory + "." + name + ".XXXXXX.tmp", 4, &tempPath, error);
  if (file != nullptr && fchmod(fileno(file), NewFileMode()) != 0) {
    error = errno;
    std::fclose(file);
    unlink(tempPath.c_str());
    return nullptr;
  }
  return file;
}

bool ReplaceFile(const std::string& tempPath, const std::string& target, int& error) {
  if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace platform
