// What a file replaced by a rename must take from the old one, so that it
// ends as writing into the old one would have left it, on Windows.
#ifndef WAV2HANG_CARRY_OVER_WINDOWS_H_
#define WAV2HANG_CARRY_OVER_WINDOWS_H_

#include <windows.h>

#include <string>

// Gives the new file `to` what ReplaceFileW keeps of the old file `from`
// (open with READ_CONTROL and FILE_READ_ATTRIBUTES) at `path`: its
// attributes and its access control list. False where the old file has what
// a rename would lose all the same (other data streams, compression,
// encryption), or where something cannot be given: the old file is then to
// be written in place.
bool carry_over(HANDLE from, const std::string& path, HANDLE to);

#endif  // WAV2HANG_CARRY_OVER_WINDOWS_H_
