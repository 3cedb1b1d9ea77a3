# Read by cpack for each generator: the tarball is the module alone, its paths relative (to
# be unpacked where the install prefix is); the Debian package is everything, below /usr.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL module)
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
