# The processor that the build is for, as the packages name it (cmake/packaging.cmake):
# x86_64, aarch64, armhf; a toolchain file's CMAKE_SYSTEM_PROCESSOR gives it for a cross build.
set(kova_arch ${CMAKE_SYSTEM_PROCESSOR})
if(kova_arch MATCHES "^(amd64|AMD64|x86_64)$")
  set(kova_arch x86_64)
elseif(kova_arch MATCHES "^(arm64|aarch64)")
  set(kova_arch aarch64)
elseif(kova_arch MATCHES "^arm" AND "${CMAKE_LIBRARY_ARCHITECTURE};${CMAKE_CXX_COMPILER}" MATCHES "gnueabihf")
  set(kova_arch armhf)
endif()
set(KOVA_PACKAGE_ARCH "${kova_arch}" CACHE STRING
  "Processor name in the module tarball's file name (x86_64, aarch64, armhf)")

# The Debian architecture of the same processor, for the kit's package.
set(KOVA_DEB_ARCH ${KOVA_PACKAGE_ARCH})
if(KOVA_DEB_ARCH STREQUAL x86_64)
  set(KOVA_DEB_ARCH amd64)
elseif(KOVA_DEB_ARCH STREQUAL aarch64)
  set(KOVA_DEB_ARCH arm64)
endif()
