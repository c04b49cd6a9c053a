// The sound wav2hang carries, whole, from the WAV file to the hang file.
#ifndef WAV2HANG_SOUND_H_
#define WAV2HANG_SOUND_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Leaves the elements that a resize adds uninitialised, where std::allocator
// would zero them: the reader overwrites every sample it sizes for, and
// zeroing 128 MiB first cost a tenth of a large conversion.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(at)) U;
    } else {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  }
};
using Samples = std::vector<int16_t, UninitializedAllocator<int16_t>>;

// One recording's sound, whole: filled by read_wav, written by write_hang.
// (hang2wav streams, a piece of samples at a time.)
struct Sound {
  uint32_t rate = 0;  // samples per second
  Samples samples;    // in file order
};

#endif  // WAV2HANG_SOUND_H_
