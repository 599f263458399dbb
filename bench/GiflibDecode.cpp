/*
 * Decodes files with giflib and Wuffs where each is compiled in, with stubs returning false or -1
 * otherwise, and tests giflib in a forked child.
 */
#include "GiflibDecode.h"

#include <sys/wait.h>
#include <unistd.h>

#ifdef MOVITRA_BENCH_GIFLIB
#include <gif_lib.h>
#endif

namespace bench {

#ifdef MOVITRA_BENCH_GIFLIB

bool HaveGiflib() { return true; }

int GiflibSlurp(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return -1;
  DGifSlurp(gif);  // a damaged file still leaves what was read
  // Read before the close, which frees gif.
  const int images = gif->ImageCount;
  DGifCloseFile(gif, &error);
  return images;
}

#else

bool HaveGiflib() { return false; }
int GiflibSlurp(const std::string&) { return -1; }

#endif

bool GiflibSurvives(const std::string& path) {
  if (!HaveGiflib()) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The result is dropped, so a file giflib merely rejects still survives.
    GiflibSlurp(path);
    // Skips the atexit handlers and stdio buffers inherited from the parent, which exit would run
    // and flush again.
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child killed by a signal such as SIGSEGV fails WIFEXITED.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#ifdef MOVITRA_BENCH_WUFFS
extern "C" int bench_wuffs_decode(const char* path);
bool HaveWuffs() { return true; }
int WuffsDecode(const std::string& path) { return bench_wuffs_decode(path.c_str()); }
#else
bool HaveWuffs() { return false; }
int WuffsDecode(const std::string&) { return -1; }
#endif

}  // namespace bench
