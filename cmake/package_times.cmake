# Run by CPack on the staged files, before it packs them: every time in a
# package becomes the source's date, so that two builds of one commit give
# the same bytes. The DEB generator reads SOURCE_DATE_EPOCH; the archive
# generators take the files' own times.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_WAV2HANG_SOURCE_DATE_EPOCH})
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
execute_process(COMMAND touch -h -d @${CPACK_WAV2HANG_SOURCE_DATE_EPOCH}
  ${CPACK_TEMPORARY_DIRECTORY} ${staged} COMMAND_ERROR_IS_FATAL ANY)
