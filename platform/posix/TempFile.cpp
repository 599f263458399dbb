#include "platform/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace movitra {

namespace platform {

namespace {

// Room for ".", ".XXXXXX.tmp" and the name within the usual 255-byte limit.
constexpr size_t kMaxNameInTemp = 200;

int OpenFromTemplate(const std::string& pattern, int suffixLength, std::string& path, std::FILE*& file) {
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = suffixLength > 0 ? mkstemps(buffer.data(), suffixLength) : mkstemp(buffer.data());
  if (fd < 0) return errno;
  path = buffer.data();
  file = fdopen(fd, "w+b");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(buffer.data());
    return error;
  }
  return 0;
}

// The process's file mode mask, read without changing it (so that files
// other threads create meanwhile keep theirs); the kernel shows it since
// Linux 4.7. Elsewhere it can only be read by setting it.
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The mode a newly created file gets; read once per run.
mode_t NewFileMode() {
#ifdef __EMSCRIPTEN__
  // Its umask() answers 0777, which would leave every movie unreadable.
  return 0644;
#else
  static const mode_t mode = static_cast<mode_t>(0666 & ~CurrentUmask());
  return mode;
#endif
}

}  // namespace

int OpenAnonymousTempFile(std::FILE*& file) {
  const char* dir = std::getenv("TMPDIR");
  const std::string base = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  // A file that never has a name, so that even a kill between creating and
  // unlinking leaves nothing behind. File systems without it answer
  // EOPNOTSUPP (older kernels EISDIR), and get the named file below.
  const int fd = open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    file = fdopen(fd, "w+b");
    if (file != nullptr) return 0;
    const int error = errno;
    close(fd);
    return error;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
#endif
  std::string path;
  const int error = OpenFromTemplate(base + "/movitra-spool-XXXXXX", 0, path, file);
  if (error == 0) unlink(path.c_str());
  return error;
}

int CreateTempBeside(const std::string& target, std::string& tempPath, std::FILE*& file) {
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kMaxNameInTemp);
  const int error = OpenFromTemplate(directory + "." + name + ".XXXXXX.tmp", 4, tempPath, file);
  if (error != 0) return error;
  if (fchmod(fileno(file), NewFileMode()) != 0) {
    const int chmodError = errno;
    std::fclose(file);
    file = nullptr;
    unlink(tempPath.c_str());
    return chmodError;
  }
  return 0;
}

int ReplaceFile(const std::string& tempPath, const std::string& target) {
  return std::rename(tempPath.c_str(), target.c_str()) != 0 ? errno : 0;
}

}  // namespace platform

namespace platform {

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

int CreateOutputFile(const std::string& path, std::FILE*& file) {
  file = std::fopen(path.c_str(), "wb");
  return file != nullptr ? 0 : errno;
}

int MakeFoldersFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return 0;
  const std::string folder = path.substr(0, slash);
  struct stat info;
  if (lstat(folder.c_str(), &info) == 0) return 0;  // whatever it is, it stays
  if (errno != ENOENT) return errno;
  if (const int error = MakeFoldersFor(folder)) return error;
  // The mode less the umask, as mkdir(1) makes it; one made meanwhile by
  // another run is as good.
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace platform

}  // namespace movitra
