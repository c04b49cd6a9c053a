# Cross-compiles for arm64 (aarch64) Linux with Debian's aarch64-linux-gnu compiler.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(debian_triple aarch64-linux-gnu)
set(qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
