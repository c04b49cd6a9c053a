// The programs' text and names are UTF-8; the Windows calls that take
// characters (the console's, the rename by handle) take UTF-16.
#ifndef WAV2HANG_UTF16_H_
#define WAV2HANG_UTF16_H_

#include <string>

// `text` as UTF-16; empty where it is not UTF-8 that Windows can convert.
std::wstring utf16_from_utf8(const std::string& text);

#endif  // WAV2HANG_UTF16_H_
