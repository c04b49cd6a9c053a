// A file written so that its path holds the old file or the whole new one,
// whatever ends the process: the text goes into a temporary file beside it,
// which is renamed over the path once complete. Where the system allows it,
// that file is one the system removes when the process ends, however it
// ends, until it is complete. Where a rename would change what the user set
// up (a device, a symbolic link, a file with other hard links), or no
// temporary file can be made there, the path itself is written.
// The POSIX and the Windows side: posix/output_file_posix.cc, windows/output_file_windows.cc.
#ifndef WAV2HANG_OUTPUT_FILE_H_
#define WAV2HANG_OUTPUT_FILE_H_

#include <cstdio>
#include <optional>
#include <string>

struct OutputFile {
  std::FILE* stream = nullptr;          // binary mode
  std::string path;                     // where the text belongs
  std::string writing;                  // the file written: a temporary file, or the path itself;
                                        // empty while the file has no name
  bool owned = false;                   // `writing` is this run's alone: removed if the write fails
  std::optional<std::string> old_text;  // what an owned path written in place held
  // Set by the caller: a path to be written in place is not opened by
  // open_output (`stream` stays null, `writing` is the path) until the caller
  // opens it with open_in_place once the whole text is at hand, so that what
  // the path holds stays until then.
  bool in_place_later = false;
};

// Opens `output` for writing to `path`. False when nothing can be written there.
bool open_output(const std::string& path, OutputFile& output);

// Closes the stream and, when `written` and the close succeed, puts the text
// at its path. Otherwise removes what this run made and keeps the old file.
// True when the path now holds the whole text.
bool finish_output(OutputFile& output, bool written);

// Says on standard error that `path` cannot be written. What standard output
// holds so far (the output's path) goes out first, so that the two read in
// order on one terminal.
void say_unwritable(const std::string& path);

// Opens the path itself for writing, where no file beside it can be made,
// keeping what an owned path held so that a failed write can put it back.
// With `in_place_later`, only marks the path as the one to write.
bool open_in_place(OutputFile& output);

// Opens the path itself for writing, as fopen does. On Windows a file that
// another program holds for a moment is waited for.
std::FILE* open_path(const std::string& path);

// A file of this process's own, removed when it is closed or the process
// ends, for what must wait before it can go to its path. Null where none can
// be made.
std::FILE* open_scratch_file();

// Undoes a failed write of an owned path in place: puts the old text back, or
// removes the file where there was none.
void undo_in_place(const OutputFile& output);

// What a temporary file is called, so that one left by a killed run says what it is.
inline std::string temporary_name(const std::string& path, unsigned long process, int attempt) {
  char suffix[48];
  if (attempt == 0) {
    std::snprintf(suffix, sizeof suffix, ".unfinished-%lu", process);
  } else {
    std::snprintf(suffix, sizeof suffix, ".unfinished-%lu-%d", process, attempt);
  }
  return path + suffix;
}

#endif  // WAV2HANG_OUTPUT_FILE_H_
