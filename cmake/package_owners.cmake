# Run by CPack on each archive it made, before it is copied out with its
# checksum: the owner and the times of every entry become the same for every
# builder (user and group 0, the source's date, as cmake/package_times.cmake
# sets SOURCE_DATE_EPOCH).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT CPACK_WAV2HANG_STRIP_NONDETERMINISM)
    message(WARNING "no strip-nondeterminism: ${package} records who built it")
    continue()
  endif()
  execute_process(COMMAND ${CPACK_WAV2HANG_STRIP_NONDETERMINISM} --type zip
    --timestamp $ENV{SOURCE_DATE_EPOCH} ${package} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
