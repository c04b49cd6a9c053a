# How the program links. "static" starts fastest and needs no DLL on Windows;
# it is the default wherever a static C library exists (not on macOS, say).
# "static-runtime" links the C library as a shared library and the C++
# runtime statically, as a Debian package must; "shared" links normally.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -static)
check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\"); }"
  WAV2HANG_CAN_LINK_STATIC)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(WAV2HANG_CAN_LINK_STATIC)
  set(default_link static)
else()
  set(default_link shared)
endif()
set(WAV2HANG_LINK ${default_link} CACHE STRING "How to link wav2hang: static, static-runtime or shared")
set_property(CACHE WAV2HANG_LINK PROPERTY STRINGS static static-runtime shared)
if(NOT WAV2HANG_LINK MATCHES "^(static|static-runtime|shared)$")
  message(FATAL_ERROR "WAV2HANG_LINK must be static, static-runtime or shared, not '${WAV2HANG_LINK}'")
endif()

function(wav2hang_link target mode)
  if(mode STREQUAL "static")
    target_link_options(${target} PRIVATE -static)
  elseif(mode STREQUAL "static-runtime")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
