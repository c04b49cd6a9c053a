// What differs between the Windows and the POSIX program, kept in one place.
#ifndef WAV2HANG_PLATFORM_H_
#define WAV2HANG_PLATFORM_H_

#include <cstdint>
#include <cstdio>

// The text line break. The hang file is written in binary mode, so that its
// samples go out in large writes, and gets this line break by hand.
#ifdef _WIN32
inline constexpr char kLineBreak[] = "\r\n";
#else
inline constexpr char kLineBreak[] = "\n";
#endif

// Seeks with 64-bit offsets, which `long` is not on Windows.
inline bool seek_file(std::FILE* file, int64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(file, offset, origin) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

#endif  // WAV2HANG_PLATFORM_H_
