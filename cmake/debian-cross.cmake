# What the cross toolchains for Debian's compilers share. The toolchain file
# sets CMAKE_SYSTEM_PROCESSOR, the Debian triple and the qemu-user name first.
# Tests run under qemu-user with the target's C library from Debian's cross
# packages; the program itself links statically and needs none.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${debian_triple}-gcc)
set(CMAKE_CXX_COMPILER ${debian_triple}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${debian_triple})
set(CMAKE_FIND_ROOT_PATH /usr/${debian_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
