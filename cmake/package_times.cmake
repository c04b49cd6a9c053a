# Run by CPack on the staged files, before it packs them: every time in a
# package becomes the source's date, so that two builds of one commit give
# the same bytes. That date is SOURCE_DATE_EPOCH from the environment, else
# the last commit's, else (a tree without git, as unpacked from a tarball)
# the changelog's file time; it is read now, not when the build was set up,
# so that a commit since then counts. The DEB generator reads
# SOURCE_DATE_EPOCH; the archive generators take the files' own times.
set(source_date $ENV{SOURCE_DATE_EPOCH})
if(NOT source_date)
  # Any owner's tree: in a container the work tree and .git may belong to two
  # users, and git would refuse to read it without a word.
  execute_process(COMMAND git -c safe.directory=* -C ${CPACK_WAV2HANG_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE source_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT source_date)
  file(TIMESTAMP ${CPACK_WAV2HANG_SOURCE_DIR}/CHANGELOG.md source_date "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${source_date})
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
execute_process(COMMAND touch -h -d @${source_date} ${CPACK_TEMPORARY_DIRECTORY} ${staged}
  COMMAND_ERROR_IS_FATAL ANY)
