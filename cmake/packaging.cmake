# Packages made by CPack: a Debian package from the deb preset, a .zip of the
# Windows program from the windows preset.
set(CPACK_PACKAGE_NAME wav2hang)
set(CPACK_PACKAGE_VENDOR "The wav2hang authors")
set(CPACK_PACKAGE_CONTACT "The wav2hang authors <wav2hang@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert 16-bit mono PCM WAV files to hang text files and back")
set(CPACK_PACKAGE_DESCRIPTION "\
wav2hang reads one WAV file of 16-bit mono PCM sound and writes next to it a
plain-text hang file: the sample rate on the first line, then every sample in
signed decimal followed by a space. It prints a hex dump and a summary of the
header on the way, and refuses any other kind of WAV data with a short
message and a distinct exit status. hang2wav turns a hang file, changed or
written by any program, back into a 16-bit mono PCM WAV file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# Reproducible packages: every time inside them is the source's date, worked
# out when the package is made (cmake/package_times.cmake).
set(CPACK_WAV2HANG_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release_notes.cmake
  ${PROJECT_SOURCE_DIR}/cmake/package_times.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_STRIP_FILES OFF)  # the program is linked stripped (see CMakeLists.txt)
  # What a Windows user needs: the programs, the README, the licence and the changelog.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL program docs)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The archive records its builder's user and group: Debian's
  # strip-nondeterminism sets them to 0, and the times to the source's date.
  find_program(STRIP_NONDETERMINISM strip-nondeterminism)
  set(CPACK_WAV2HANG_STRIP_NONDETERMINISM "${STRIP_NONDETERMINISM}")
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_owners.cmake)
elseif(WAV2HANG_DEB)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends is worked out from the libraries the program links.
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
