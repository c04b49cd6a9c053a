// How an output is written, decided from what is known of its target: one
// rule for every system, the mechanics left to each side.
#ifndef WAV2HANG_OUTPUT_WAY_H_
#define WAV2HANG_OUTPUT_WAY_H_

// What is known of the file an output path leads to, and of the tries made
// so far to write beside it.
struct TargetFacts {
  bool exists = false;          // the path leads to a file
  bool regular = false;         // that file holds bytes of its own (not a device or a pipe)
  bool linked = false;          // the path is a symbolic link (a link to nothing, where !exists)
  unsigned links = 1;           // the names the existing file has
  bool mount_point = false;     // something is mounted on the file: no rename replaces it
  bool folder_held = false;     // its folder is held open, holding that very file (or no file)
  bool names_fit = false;       // a temporary name fits that folder
  bool readable = false;        // the old bytes can be read, to be put back
  bool unnamed_failed = false;  // a file with no name could not be had there
  bool beside_failed = false;   // no file beside could be made, or given all the old one is
};

enum class OutputWay {
  beside_unnamed,   // a file with no name beside the target, named and renamed over it once whole
  beside_named,     // a temporary file beside the target, renamed over it once whole
  in_place,         // the target itself, its old bytes kept to be put back
  in_place_new,     // a new file made where the path leads at the end, removed on a failure
  in_place_device,  // a device or pipe, written as it is: nothing to keep
  refused,          // nowhere this run may write
};

// The way to write a target with `facts`. A failed try adds its fact, and
// the way is decided again.
OutputWay output_way(const TargetFacts& facts);

#endif  // WAV2HANG_OUTPUT_WAY_H_
