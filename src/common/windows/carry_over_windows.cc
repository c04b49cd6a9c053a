// The old file's attributes and DACL, given to the file that replaces it, as
// ReplaceFileW gives them; the new file, made in the same folder, inherits
// from it as the old one did.
#include "carry_over_windows.h"

#include <aclapi.h>

#include "utf16.h"

namespace {

// The attributes a new file can be given by handle; any other (compressed,
// encrypted, sparse, offline...) keeps the old file in place.
constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY;

// True where the file at `path` has a data stream besides its main one.
bool has_other_streams(const std::string& path) {
  WIN32_FIND_STREAM_DATA stream;
  const HANDLE found =
      FindFirstStreamW(utf16_from_utf8(path).c_str(), FindStreamInfoStandard, &stream, 0);
  if (found == INVALID_HANDLE_VALUE) return false;  // none, or a file system without streams
  bool other = false;
  do {
    other = other || std::wstring(stream.cStreamName) != L"::$DATA";
  } while (!other && FindNextStreamW(found, &stream));
  FindClose(found);
  return other;
}

bool carry_attributes(DWORD attributes, HANDLE to) {
  FILE_BASIC_INFO basic = {};  // times of 0 are left as they are
  basic.FileAttributes = attributes & kCarried ? attributes & kCarried : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic);
}

bool carry_access_list(HANDLE from, HANDLE to) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool carried = GetSecurityDescriptorControl(descriptor, &control, &revision);
  // Inherited entries come from the folder again; the list's own ones go as they are.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION
                                   : UNPROTECTED_DACL_SECURITY_INFORMATION);
  carried = carried && SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, list, nullptr) ==
                           ERROR_SUCCESS;
  LocalFree(descriptor);
  return carried;
}

}  // namespace

bool carry_over(HANDLE from, const std::string& path, HANDLE to) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(from, &info)) return false;
  if (info.dwFileAttributes & ~(kCarried | FILE_ATTRIBUTE_NORMAL)) return false;
  if (has_other_streams(path)) return false;
  return carry_attributes(info.dwFileAttributes, to) && carry_access_list(from, to);
}
