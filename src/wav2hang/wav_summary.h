// What wav2hang prints of a WAV file's header: a dump of its first bytes and
// a five-line summary.
#ifndef WAV2HANG_WAV_SUMMARY_H_
#define WAV2HANG_WAV_SUMMARY_H_

#include <cstddef>

#include "wav_header.h"

// The first kHeaderSize bytes in hex, those past `size` as 0, on one line.
void print_header_dump(const unsigned char* bytes, size_t size);

// The rate, channels, bits, format and sample count, a line each.
void print_wav_summary(const WavHeader& header);

#endif  // WAV2HANG_WAV_SUMMARY_H_
