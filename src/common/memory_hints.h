// Hints to the system about memory the programs are about to fill: on the
// machines we measured, touching fresh memory 4 KiB at a time cost more than
// the whole conversion. Where the system takes no such hints, they do nothing.
// The POSIX and the Windows side: posix/memory_hints_posix.cc, windows/memory_hints_windows.cc.
#ifndef WAV2HANG_MEMORY_HINTS_H_
#define WAV2HANG_MEMORY_HINTS_H_

#include <cstddef>

// Backs the whole pages within `bytes` at `begin` with memory now, in one call.
void fault_in(void* begin, size_t bytes);

#endif  // WAV2HANG_MEMORY_HINTS_H_
