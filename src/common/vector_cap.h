// The build's cap on the vector paths that both programs may pick:
// WAV2HANG_MAX_VECTOR, a build setting (2: AVX-512, 1: AVX2, 0: none, that
// is wav2hang's table and hang2wav's SWAR path), so that one machine can
// test and time every path. The paths are tried fastest first.
#ifndef WAV2HANG_VECTOR_CAP_H_
#define WAV2HANG_VECTOR_CAP_H_

#ifndef WAV2HANG_MAX_VECTOR
#define WAV2HANG_MAX_VECTOR 2
#endif

enum class VectorPath { kNone, kAvx2, kAvx512 };

inline constexpr VectorPath kVectorCap = VectorPath(WAV2HANG_MAX_VECTOR);

#endif  // WAV2HANG_VECTOR_CAP_H_
