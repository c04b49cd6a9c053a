// Linux's protected_regular and protected_fifos: an open that may create
// (O_CREAT) is refused a file of another user in a sticky folder that others
// may write. The existing target is opened without O_CREAT, so that an open
// never makes a file where the target went meanwhile; this rule then decides
// in its place.
#ifndef WAV2HANG_STICKY_FOLDER_POSIX_H_
#define WAV2HANG_STICKY_FOLDER_POSIX_H_

#include <sys/stat.h>

// True where an open with O_CREAT by `user` of the existing `file` in
// `folder` is refused, at the protection levels given (0, 1 or 2, as the
// sysctls are set).
bool sticky_folder_forbids(const struct stat& folder, const struct stat& file, uid_t user,
                           int protected_regular, int protected_fifos);

// The level a protection sysctl (/proc/sys/fs/protected_regular) is set to;
// 2, the strictest, where it cannot be read.
int protection_level(const char* sysctl);

// The rule with this system's levels, for this process.
bool sticky_folder_forbids(const struct stat& folder, const struct stat& file);

#endif  // WAV2HANG_STICKY_FOLDER_POSIX_H_
