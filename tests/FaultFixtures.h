// What the fault tests of the Linux and the Windows build share: disks that
// fill up or turn read-only, and movies far larger than their GIFs.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/GifBuilder.h"

// A small tmpfs of its own, for disks that fill up or turn read-only.
// Needs root; tests that use it skip where it cannot be had.
class Tmpfs {
 public:
  Tmpfs(const std::string& path, const char* size) : path_(path) {
    mkdir(path.c_str(), 0755);
    mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
  }
  ~Tmpfs() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  bool mounted() const { return mounted_; }
  bool MakeReadOnly() { return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A GIF whose movie is far larger than the GIF: the longest delay gives
// each image 6553 two-byte ShowFrame tags (13 kB of body per image).
inline std::vector<uint8_t> AmplifyingGif(int images) {
  testsupport::GifBuilder gif;
  gif.Header().Screen(2, 2, 1).ColorTable({0x000000, 0xFFFFFF}, 1);
  for (int i = 0; i < images; ++i) gif.GraphicControl(0, 65535, -1).Image(0, 0, 2, 2, {0, 1, 1, 0});
  return gif.Trailer().Bytes();
}

// A movie the fault tests expect to find untouched.
inline const std::vector<uint8_t> kEarlierMovie = {'F', 'W', 'S', 2, 'e', 'a', 'r', 'l', 'i', 'e', 'r'};
