// One object of a kind kept by each thread for its next use: buffers and
// tables of tens of KiB, made and freed once per file, would cost more than
// a small file's decoding (the heap gives its top back to the system and
// faults it in again on the next file).
#pragma once

#include <memory>

namespace movitra {

template <typename T>
class ThreadSpare {
 public:
  // Hands the object back as the thread's spare (or frees it when the
  // thread has one: a thread may use two at once).
  struct HandBack {
    void operator()(T* object) const {
      if (Spare()) {
        delete object;
      } else {
        Spare().reset(object);
      }
    }
  };
  using Lease = std::unique_ptr<T, HandBack>;

  // The thread's spare, or a new one: default-initialised, so that what T
  // leaves unset stays unset (its tables are written before they are read).
  static Lease Take() {
    if (Spare()) return Lease(Spare().release());
    return Lease(new T);
  }

 private:
#if defined(__MINGW32__)
  // MinGW may free a thread's thread_local storage before the destructors
  // of the objects in it run at the thread's exit (a use after free that
  // crashes a worker as it ends): there a thread keeps no spare, and every
  // lease is an object of its own.
  struct NoSpare {
    explicit operator bool() const { return false; }
    void reset(T* object) const { delete object; }
    T* release() const { return nullptr; }
  };
  static NoSpare Spare() { return {}; }
#else
  static std::unique_ptr<T>& Spare() {
    thread_local std::unique_ptr<T> spare;
    return spare;
  }
#endif
};

}  // namespace movitra
