// What hang2wav prints of the sound it read.
#ifndef WAV2HANG_HANG_SUMMARY_H_
#define WAV2HANG_HANG_SUMMARY_H_

#include "sound.h"

// The rate and the sample count, a line each.
void print_hang_summary(const Sound& sound);

#endif  // WAV2HANG_HANG_SUMMARY_H_
