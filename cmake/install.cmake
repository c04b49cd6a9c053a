# What `cmake --install` puts under the prefix: both programs, their manual
# pages, the README, the licence, the changelog and the page that converts in
# a browser, where this build made it (cmake/page.cmake). Laid out for a
# Debian package, the manual pages and the changelog are compressed and the
# licence becomes the copyright file.
option(WAV2HANG_DEB "Lay out the install as a Debian package wants it" OFF)

# The files the README links to, shipped beside it so that its links work
# where it is installed.
set(readme_linked doc/development.md doc/performance.md doc/a440.png doc/page.png)

# On Windows, one folder: the program and its documents side by side, as
# Windows tools ship.
if(WIN32)
  install(TARGETS wav2hang hang2wav RUNTIME DESTINATION . COMPONENT program)
  # The Hungarian guide, with the line breaks Notepad writes.
  configure_file(doc/OLVASSEL.txt ${PROJECT_BINARY_DIR}/OLVASSEL.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES README.md LICENSE CHANGELOG.md ${PROJECT_BINARY_DIR}/OLVASSEL.txt ${WAV2HANG_PAGE_FILE}
    DESTINATION . COMPONENT docs)
  install(FILES ${readme_linked} DESTINATION doc COMPONENT docs)
  return()
endif()

install(TARGETS wav2hang hang2wav RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
set(man_pages ${PROJECT_BINARY_DIR}/wav2hang.1 ${PROJECT_BINARY_DIR}/hang2wav.1)
set(docs ${CMAKE_INSTALL_DATADIR}/doc/wav2hang)
if(NOT WAV2HANG_DEB)
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
  install(FILES README.md LICENSE CHANGELOG.md ${WAV2HANG_PAGE_FILE} DESTINATION ${docs} COMPONENT docs)
  install(FILES ${readme_linked} DESTINATION ${docs}/doc COMPONENT docs)
  return()
endif()

find_program(GZIP gzip REQUIRED)
foreach(pair "${PROJECT_BINARY_DIR}/wav2hang.1;wav2hang.1.gz"
    "${PROJECT_BINARY_DIR}/hang2wav.1;hang2wav.1.gz"
    "${PROJECT_SOURCE_DIR}/packaging/debian/changelog;changelog.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  # -n: no name or time stamp inside, so that the package is reproducible.
  execute_process(COMMAND ${GZIP} -9n -c ${from} OUTPUT_FILE ${PROJECT_BINARY_DIR}/${to}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/wav2hang.1.gz ${PROJECT_BINARY_DIR}/hang2wav.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
# The README as Debian lays out its neighbours: the changelog and the licence
# have Debian's names.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
file(READ README.md readme)
string(REPLACE "](CHANGELOG.md)" "](changelog.gz)" readme "${readme}")
string(REPLACE "](LICENSE)" "](copyright)" readme "${readme}")
file(WRITE ${PROJECT_BINARY_DIR}/deb/README.md "${readme}")
install(FILES ${PROJECT_BINARY_DIR}/deb/README.md packaging/debian/copyright
  ${PROJECT_BINARY_DIR}/changelog.gz ${WAV2HANG_PAGE_FILE} DESTINATION ${docs} COMPONENT docs)
install(FILES ${readme_linked} DESTINATION ${docs}/doc COMPONENT docs)
