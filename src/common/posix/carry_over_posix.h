// What a file replaced by a rename must take from the old one, so that it
// ends as writing into the old one would have left it, on POSIX systems.
#ifndef WAV2HANG_CARRY_OVER_POSIX_H_
#define WAV2HANG_CARRY_OVER_POSIX_H_

#include <sys/stat.h>

// Gives the new file `to` the owner, group, extended attributes (ACLs among
// them) and mode of the old file `from`, whose status is `old`. False where
// any of them cannot be given, or cannot all be read: the old file is then
// to be written in place.
bool carry_over(int from, int to, const struct stat& old);

#endif  // WAV2HANG_CARRY_OVER_POSIX_H_
