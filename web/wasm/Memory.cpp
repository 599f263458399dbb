// Allocation in the browser build. A failed allocation must fail the movie,
// never cut it short; but the runtime has no exception support (it would
// slow every call down), so a failed new cannot throw to the core's
// handlers. Every failed new therefore tells the script why and stops the
// module: the script reports "out of memory" and starts a fresh one for the
// next file. (The core allocates with plain new only; the nothrow forms are
// here for the runtime's own callers.)
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <new>

namespace {

EM_JS(void, NoteOutOfMemory, (), { Module['outOfMemory'] = true; });

void* AllocateOrStop(std::size_t size) {
  void* memory = std::malloc(size > 0 ? size : 1);
  if (memory == nullptr) {
    NoteOutOfMemory();
    std::abort();
  }
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrStop(size); }
void* operator new[](std::size_t size) { return AllocateOrStop(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrStop(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrStop(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
