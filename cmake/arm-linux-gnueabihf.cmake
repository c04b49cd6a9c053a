# Cross-compiles for 32-bit ARM (armhf) Linux with Debian's arm-linux-gnueabihf compiler.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(debian_triple arm-linux-gnueabihf)
set(qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
