// Sample text 32 samples at a time with AVX-512, or 16 at a time with AVX2,
// where the processor has them, and from the table elsewhere.
#include "sample_formatter.h"

#include <algorithm>

#include "format_avx2.h"
#include "format_avx512.h"
#include "sample_table.h"
#include "vector_path.h"

namespace {

size_t no_groups(const int16_t*, size_t, char*&) {
  return 0;
}

}  // namespace

FormatGroups fastest_path() {
  switch (std::min(kVectorCap, processor_vector_path())) {
    case VectorPath::kAvx512:
      return format_groups_avx512;
    case VectorPath::kAvx2:
      return format_groups_avx2;
    case VectorPath::kNone:
      break;
  }
  return no_groups;
}

char* format_samples_with(FormatGroups groups, const int16_t* samples, size_t count, char* out) {
  const size_t done = groups(samples, count, out);
  return format_samples_portable(samples + done, count - done, out);
}

char* format_samples(const int16_t* samples, size_t count, char* out) {
  static const FormatGroups groups = fastest_path();
  return format_samples_with(groups, samples, count, out);
}
