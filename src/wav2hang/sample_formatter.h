// The hang text of samples: each in signed decimal, followed by a space.
#ifndef WAV2HANG_SAMPLE_FORMATTER_H_
#define WAV2HANG_SAMPLE_FORMATTER_H_

#include <cstddef>
#include <cstdint>

#include "sample_table.h"

// Formats `count` samples at `out`, which needs room for
// count * kMaxSampleText + 1 bytes. Returns the end of the text.
// Uses AVX-512 or AVX2 where the processor has them (and the build allows
// them: WAV2HANG_MAX_VECTOR), the table elsewhere.
char* format_samples(const int16_t* samples, size_t count, char* out);

// A vector path: formats whole groups from the front of `samples` into the
// room for count * kMaxSampleText + 1 bytes at `out`, moves `out` to the end
// of their text and returns how many samples it formatted.
using FormatGroups = size_t (*)(const int16_t* samples, size_t count, char*& out);

// As format_samples, with `groups` for what it takes and the table for the
// rest, whichever path the processor would pick.
char* format_samples_with(FormatGroups groups, const int16_t* samples, size_t count, char* out);

// The vector path that format_samples takes: the fastest this processor has
// and the build allows, or one that formats nothing where only the table may
// run. Tests check it against each build's cap.
FormatGroups fastest_path();

#endif  // WAV2HANG_SAMPLE_FORMATTER_H_
