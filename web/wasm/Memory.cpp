// Allocation in the browser build. The runtime has no exception support, so
// a failed plain new cannot throw and aborts the module. Before that happens
// the script is told why, to report "out of memory" rather than a crash; and
// new (std::nothrow), which the core checks, returns null as it should
// (the runtime's own version would abort as well).
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <new>

namespace {

EM_JS(void, NoteOutOfMemory, (), { Module['outOfMemory'] = true; });

void* AllocateOrAbort(std::size_t size) {
  void* memory = std::malloc(size > 0 ? size : 1);
  if (memory == nullptr) {
    NoteOutOfMemory();
    std::abort();
  }
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrAbort(size); }
void* operator new[](std::size_t size) { return AllocateOrAbort(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size > 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size > 0 ? size : 1); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
