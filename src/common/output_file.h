// A file written so that its path holds the old file or the whole new one,
// whatever ends the process, and only where an open of the path for writing
// would be allowed. On POSIX the path is followed through its symbolic links
// to the file they lead to, the target; the text goes into a temporary file
// beside the target, which is renamed over it once complete, so the links
// stay as they are. Where the system allows it, that file is one the system
// removes when the process ends, however it ends, until it is complete.
// Where a rename would change what the user set up or what the file is (a
// device, a file with other hard links, on Windows a link, an owner, group,
// mode, ACL or attribute that the new file cannot be given), or no temporary file can be
// made there, the target itself is written: a regular file's old bytes are
// kept in a scratch file and put back on a failure or a stop the program
// can see; one whose old bytes cannot be read is not written at all.
// The POSIX and the Windows side, file for file: posix/*_posix.*, windows/*_windows.*.
#ifndef WAV2HANG_OUTPUT_FILE_H_
#define WAV2HANG_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "output_way.h"

// What one system's side holds of an output while it is written (its
// folder, the target, what this run made): defined by each side that holds
// anything, so that none sees another's.
struct OutputHold;

struct OutputFile {
  std::FILE* stream = nullptr;  // binary mode
  std::string path;             // where the text belongs, as the user named it
  OutputWay way = OutputWay::refused;
  std::FILE* old_bytes = nullptr;  // what the target written in place held, to put back
  bool old_bytes_lost = false;     // a failure could not put them back: the target is cut
  // Set by the caller: a target to be written in place is not opened by
  // open_output (`stream` stays null) until the caller opens it with
  // open_in_place once the whole text is at hand, so that what it holds
  // stays until then.
  bool in_place_later = false;
  OutputHold* hold = nullptr;  // the side's own, from open_output to finish_output
};

// Opens `output` for writing to `path`, where an open of that path for
// writing would be allowed. False when nothing can be written there.
bool open_output(const std::string& path, OutputFile& output);

// Writes to the output's stream. False when not all of it was written.
bool write_output(OutputFile& output, const void* bytes, size_t size);

// Closes the stream and, when `written` and the close succeed, puts the text
// at its target. Otherwise removes what this run made and keeps the old file.
// True when the target now holds the whole text. Without a stream (a target
// never opened), only lets go of what open_output holds.
bool finish_output(OutputFile& output, bool written);

// Says on standard error that `output` cannot be written, and where its old
// bytes could not be put back, that too. What standard output holds so far
// (the output's path) goes out first, so that the two read in order on one
// terminal.
void say_unwritable(const OutputFile& output);

// Opens the target itself for writing, keeping a regular file's old bytes to
// put back. With `in_place_later`, only marks the target as the one to write.
bool open_in_place(OutputFile& output);

// A file of this process's own, removed when it is closed or the process
// ends, for what must wait before it can go to its path: in TMPDIR where it
// is set, else the system's temporary folder. Null where none can be made.
std::FILE* open_scratch_file();

// What a temporary file is called, so that one left by a killed run says
// what it is; `random` makes it one that no one can name beforehand.
inline std::string temporary_name(const std::string& path, unsigned long long random) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".unfinished-%016llx", random);
  return path + suffix;
}

#endif  // WAV2HANG_OUTPUT_FILE_H_
