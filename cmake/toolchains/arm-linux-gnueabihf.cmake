# 32-bit ARM, hard-float: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# (scripts/cross armhf installs what it needs, builds and runs the tests).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KOVA_CROSS_TRIPLE arm-linux-gnueabihf)
set(KOVA_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
