# What the cross toolchain files share: Debian's cross compilers for KOVA_CROSS_TRIPLE, the
# target's libraries from Debian's multiarch packages (libjsoncpp-dev:arm64 and the like, in
# /usr/lib/<triple>), and the target's programs run under qemu-user, which CTest and the
# build's test discovery then use. Included by <triple>.cmake, which sets
# CMAKE_SYSTEM_PROCESSOR, KOVA_CROSS_TRIPLE and KOVA_CROSS_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KOVA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KOVA_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KOVA_CROSS_TRIPLE})

# The cross C library lives in /usr/<triple>; the multiarch libraries and their CMake package
# files in /usr/lib/<triple>, under the root "/", where CMAKE_LIBRARY_ARCHITECTURE picks the
# target's folder (without "/" among the roots, jsoncpp's package file is not found).
set(CMAKE_FIND_ROOT_PATH /usr/${KOVA_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files only (the libraries' paths in them are absolute).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KOVA_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# No binfmt handler is assumed: every target program runs through this prefix, and the tests
# that start the host themselves are handed it. The target's programs find their loader and
# libraries where the multiarch packages put them (libc6:arm64 and the like, brought in by the
# -dev packages), so qemu is given no -L: with -L /usr/<triple> (qemu 7.2) a forked child
# hangs or crashes, and the tests fork.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVA_CROSS_QEMU})
