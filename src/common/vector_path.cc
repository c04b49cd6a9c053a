// The processor's vector path, asked once for both programs.
#include "vector_path.h"

// Tests the processor's features from the widest path down, and gives kNone where no test passes
// or the build is not for x86.
VectorPath processor_vector_path() {
#if defined(__x86_64__) || defined(__i386__)
  // Must precede the feature tests, which read what it fills in.
  __builtin_cpu_init();
  const bool bits = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2");
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
  // Lacking even one of the four AVX-512 features, a processor can still get kAvx2 below.
  if (bits && avx512) return VectorPath::kAvx512;
  if (bits && __builtin_cpu_supports("avx2")) return VectorPath::kAvx2;
#endif
  return VectorPath::kNone;
}
