// wav2hang: converts a 16-bit mono PCM WAV file into a "hang" text file.
#ifndef WAV2HANG_H_
#define WAV2HANG_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// One WAV file's sound: filled by read_wav, written by write_hang.
struct Sound {
  uint32_t rate = 0;  // samples per second
  Samples samples;    // in file order
};

// The program's exit statuses.
enum ExitStatus : int {
  kConverted = 0,
  kUsage = 1,              // not exactly one argument
  kCannotOpen = 2,         // the input cannot be opened
  kCannotWrite = 3,        // the hang file cannot be written
  kUnsupportedFormat = 4,  // not 16-bit mono PCM
  kCannotPrint = 5,        // standard output lost what was printed
  kShortRead = 6,          // fewer sample bytes than announced
  kNoMemory = 7,           // the samples need more memory than can be had
};

// Reads the WAV file at `path` into `sound`, printing its header dump and
// summary. Returns false (after a message) when the file cannot be opened;
// ends the process with kUnsupportedFormat, kShortRead or kNoMemory.
bool read_wav(const std::string& path, Sound& sound);

// Writes `sound` as a hang file at `path`: the path ends up holding the old
// file or the whole new one. Returns false (after a message, with nothing new
// left behind) when the file cannot be written.
bool write_hang(const std::string& path, const Sound& sound);

// A C stream that closes when it goes out of scope.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

#endif  // WAV2HANG_H_
