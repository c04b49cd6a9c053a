# The page that converts in a browser, which the install and both packages
# ship beside the README: made with the web preset's settings, in this
# build's folder web/, as part of the build.
option(WAV2HANG_PAGE "Make the page that converts in a browser (Emscripten), and install it" ON)
set(WAV2HANG_PAGE_FILE "")
if(NOT WAV2HANG_PAGE)
  return()
endif()
find_program(EMCC emcc)
if(NOT EMCC)
  set(wanted "the page that converts in a browser needs Emscripten: 'tools/deps web' installs it")
  if(WIN32 OR WAV2HANG_DEB)
    message(FATAL_ERROR "The package holds ${wanted}")
  endif()
  message(STATUS "Not made nor installed: ${wanted}")
  return()
endif()
include(ExternalProject)
ExternalProject_Add(page SOURCE_DIR ${PROJECT_SOURCE_DIR} BINARY_DIR ${PROJECT_BINARY_DIR}/web
  CONFIGURE_COMMAND ${CMAKE_COMMAND} --preset web -S <SOURCE_DIR> -B <BINARY_DIR>
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 2
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS <BINARY_DIR>/wav2hang.html)
set(WAV2HANG_PAGE_FILE ${PROJECT_BINARY_DIR}/web/wav2hang.html)
