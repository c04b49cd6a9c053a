// Memory hints through madvise, where the system has them (Linux).
#include "memory_hints.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// The whole 4 KiB pages within `bytes` at `begin`, as madvise takes them:
// false when there are none.
bool whole_pages(void* begin, size_t bytes, void*& first, size_t& length) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(kPage - 1);
  first = reinterpret_cast<void*>(from);
  length = to > from ? to - from : 0;
  return length > 0;
}

}  // namespace

void fault_in([[maybe_unused]] void* begin, [[maybe_unused]] size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  void* first;
  size_t length;
  if (whole_pages(begin, bytes, first, length)) madvise(first, length, MADV_POPULATE_WRITE);
#endif
}
