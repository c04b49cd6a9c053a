# Run by CPack before it packs: a package is a release, and a release's notes
# start with its version, the one that project() gives. Between releases the
# changelog may start with "## Unreleased": everything but the packages
# builds and tests then.
set(version ${CPACK_PACKAGE_VERSION})
file(STRINGS ${CPACK_WAV2HANG_SOURCE_DIR}/CHANGELOG.md newest REGEX "^## " LIMIT_COUNT 1)
if(NOT newest MATCHES "^## ${version} ")
  message(FATAL_ERROR "CHANGELOG.md starts with '${newest}', not version ${version}: "
    "a package needs the release's entry on top")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  file(STRINGS ${CPACK_WAV2HANG_SOURCE_DIR}/packaging/debian/changelog newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^wav2hang \\(${version}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog starts with '${newest}', not version ${version}")
  endif()
endif()
