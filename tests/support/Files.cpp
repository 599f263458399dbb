/*
 * Wraps POSIX calls into whole-file and directory helpers that report failure through their
 * results, the TempDir constructor being the one that throws. TempDir makes a unique directory and
 * hands it to RemoveTree at the end of its life, which recurses through ListDir. The file loops
 * carry on after short transfers and interrupted calls.
 */
#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/movitra-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(tmpl.begin(), tmpl.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("TempDir: mkdtemp failed for " + tmpl);
  path_ = buffer.data();
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

bool RemoveTree(const std::string& path) {
  struct stat st;
  // A path that is already gone counts as removed.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  // Without owner permissions the listing would come back empty and rmdir would then fail on the
  // entries left inside.
  chmod(path.c_str(), 0700);
  bool ok = true;
  // The recursive call stands before "&& ok" so that the remaining entries are still removed after
  // one fails.
  for (const std::string& name : ListDir(path)) ok = RemoveTree(path + "/" + name) && ok;
  return rmdir(path.c_str()) == 0 && ok;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // The bytes read before the error stay in the vector; the overload below clears them.
      ok = false;
      break;
    }
  }
  close(fd);
  return ok;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) bytes.clear();
  return bytes;
}

namespace {
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  // close comes first in the condition so the descriptor is released even after a failed write,
  // and its own error counts as failure too.
  return close(fd) == 0 && ok;
}
}  // namespace

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteBytes(path, bytes.data(), bytes.size());
}

bool WriteFile(const std::string& path, const std::string& text) {
  return WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir gives no useful order, so sorting keeps results repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
