# 64-bit ARM: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# (scripts/cross aarch64 installs what it needs, builds and runs the tests).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KOVA_CROSS_TRIPLE aarch64-linux-gnu)
set(KOVA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
