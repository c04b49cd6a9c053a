// What both programs share: the sound, the exit statuses, a scoped file.
#ifndef WAV2HANG_SOUND_H_
#define WAV2HANG_SOUND_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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

// One recording's sound: filled by read_wav or read_hang, written by
// write_hang or write_wav.
struct Sound {
  uint32_t rate = 0;  // samples per second
  Samples samples;    // in file order
};

// The program's exit statuses.
enum ExitStatus : int {
  kConverted = 0,
  kUsage = 1,              // not exactly one argument
  kCannotOpen = 2,         // the input cannot be opened
  kCannotWrite = 3,        // the output cannot be written
  kUnsupportedFormat = 4,  // not 16-bit mono PCM; not a hang file
  kCannotPrint = 5,        // standard output lost what was printed
  kShortRead = 6,          // fewer sample bytes than announced; a read error
  kNoMemory = 7,           // the samples need more memory than can be had
};

// A C stream that closes when it goes out of scope.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

#endif  // WAV2HANG_SOUND_H_
