# `cpack` in a build folder. Always: the module component alone as a tarball,
# appbackup-unreleased-VERSION-ARCH-BUILDTYPE.tar.gz, its path relative (KOVA_MODULE_INSTALL_DIR
# below the install prefix): unpacked at the appliance's prefix, it is in place. It is the build
# folder's module as it was built (not stripped, debug information as the build type gives it),
# for trying out: the module to hand over is scripts/release's appbackup-module-VERSION-ARCH.tar.gz.
# In the kit's build also the kit's Debian package, appbackup-kit_VERSION_DEBARCH.deb, with
# the kit and the module. Neither ever holds a module that needs the stand-ins: the module
# component is the module built with the platform's symbols undefined unless
# KOVA_PLATFORM_LIBRARIES named the appliance's libraries.

set(CPACK_PACKAGE_NAME appbackup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VENDOR "appbackup developers")
set(CPACK_PACKAGE_CONTACT "appbackup developers <appbackup@localhost>")
set(CPACK_STRIP_FILES OFF)

set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_MODULE_FILE_NAME
  appbackup-unreleased-${PROJECT_VERSION}-${KOVA_PACKAGE_ARCH}-${CMAKE_BUILD_TYPE})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)

if(KOVA_MODULE_ONLY)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_COMPONENTS_ALL module)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_COMPONENTS_ALL module kit)
  set(CPACK_DEB_COMPONENT_INSTALL OFF)  # one package: the kit with its module
  set(CPACK_DEBIAN_PACKAGE_NAME appbackup-kit)
  set(CPACK_DEBIAN_FILE_NAME appbackup-kit_${PROJECT_VERSION}_${KOVA_DEB_ARCH}.deb)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KOVA_DEB_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_PACKAGE_DESCRIPTION
    "kova-webapi, the stand-ins of the appliance's libraries, an example appliance and a browser preview, to run the application backup web-API module off the appliance.")
  # The libraries' packages from the programs' and stand-ins' NEEDED entries; the serving
  # script needs the web server, its Lua modules (mod_magnet) and curl.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/appliance)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "lighttpd, lighttpd-modules-lua, curl")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_per_generator.cmake)
include(CPack)
