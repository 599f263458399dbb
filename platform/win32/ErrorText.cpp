#include "platform/ErrorText.h"

#include <cstring>

namespace movitra {

namespace platform {

std::string ErrorText(int error) {
  // The C runtime's own words differ from one Windows runtime to the next
  // ("Not enough space" for ENOMEM); these are the ones the Linux build
  // prints.
  switch (error) {
    case EPERM: return "Operation not permitted";
    case ENOENT: return "No such file or directory";
    case EIO: return "Input/output error";
    case EBADF: return "Bad file descriptor";
    case ENOMEM: return "Cannot allocate memory";
    case EACCES: return "Permission denied";
    case EBUSY: return "Device or resource busy";
    case EEXIST: return "File exists";
    case EXDEV: return "Invalid cross-device link";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case EMFILE: return "Too many open files";
    case EFBIG: return "File too large";
    case ENOSPC: return "No space left on device";
    case EROFS: return "Read-only file system";
    case ENAMETOOLONG: return "File name too long";
    case EPIPE: return "Broken pipe";
    default: return std::strerror(error);
  }
}

}  // namespace platform

}  // namespace movitra
