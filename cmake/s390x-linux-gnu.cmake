# Cross-compiles for big-endian s390x Linux with Debian's s390x-linux-gnu compiler.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(debian_triple s390x-linux-gnu)
set(qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
