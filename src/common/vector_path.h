// The vector paths both programs may take, the build's cap on them and the
// one probe of this processor for them.
//
// The cap is WAV2HANG_MAX_VECTOR, a build setting (2: AVX-512, 1: AVX2, 0:
// none, that is wav2hang's table and hang2wav's SWAR path), so that one
// machine can test and time every path. The paths are tried fastest first.
#ifndef WAV2HANG_VECTOR_PATH_H_
#define WAV2HANG_VECTOR_PATH_H_

#ifndef WAV2HANG_MAX_VECTOR
#define WAV2HANG_MAX_VECTOR 2
#endif

enum class VectorPath { kNone, kAvx2, kAvx512 };

inline constexpr VectorPath kVectorCap = VectorPath(WAV2HANG_MAX_VECTOR);

// The fastest path this processor has, whatever the cap: AVX-512 (F, BW,
// VBMI, VBMI2), else AVX2, each with POPCNT, BMI and BMI2, which every
// kernel of both programs may use; none on other processors.
VectorPath processor_vector_path();

#endif  // WAV2HANG_VECTOR_PATH_H_
