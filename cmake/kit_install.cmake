# `cmake --install BUILD --component kit`: what runs the kit without the source tree. The
# programs in bin/, the stand-ins in a private folder found through the programs' RUNPATH,
# the example appliance and backup descriptions, the preview page (its web/backups link reaches
# examples/backups beside it, as in the source tree), the web server's configuration and the
# check of the commands kova-serve needs (scripts/needed-commands.sh) in share/kova/; the
# persistent mode's systemd unit in lib/systemd/system/, with the lighttpd configuration that
# connects to it in share/kova/.
# The module comes with the component `module` (module/CMakeLists.txt).
set(kova_kit_libdir ${CMAKE_INSTALL_LIBDIR}/kova)
set(kova_kit_datadir ${CMAKE_INSTALL_DATADIR}/kova)
file(RELATIVE_PATH kova_bin_to_libs /${CMAKE_INSTALL_BINDIR} /${kova_kit_libdir})

set_target_properties(kova-webapi kova-root PROPERTIES INSTALL_RPATH "$ORIGIN/${kova_bin_to_libs}")
set_target_properties(kovastandin kovawebapi kovaklib kovabackup kovapkgtool PROPERTIES
  INSTALL_RPATH "$ORIGIN")

install(TARGETS kova-webapi kova-root RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kit)
install(TARGETS kovastandin kovawebapi kovaklib kovabackup kovapkgtool
  LIBRARY DESTINATION ${kova_kit_libdir} COMPONENT kit)
install(PROGRAMS scripts/serve DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kova-serve
  COMPONENT kit)
install(FILES host/lighttpd/lighttpd.conf.in host/lighttpd/lighttpd-fastcgi.conf.in host/lighttpd/lighttpd-cgi.conf.in
        host/lighttpd/lighttpd-retry-after.lua host/lighttpd/fill-in.sh host/lighttpd/lighttpd-kova-webapi.conf
        scripts/needed-commands.sh
        DESTINATION ${kova_kit_datadir} COMPONENT kit)
install(DIRECTORY examples/appliance examples/backups DESTINATION ${kova_kit_datadir}/examples COMPONENT kit)
install(DIRECTORY web/ DESTINATION ${kova_kit_datadir}/web COMPONENT kit
  FILES_MATCHING PATTERN "*.html" PATTERN "*.js" PATTERN "*.css" PATTERN "strings.*.json"
  PATTERN "node_modules" EXCLUDE)
# The unit names the programs by their installed paths, known only at install time (cpack
# installs below its own prefix).
install(CODE "
  set(KIT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(KIT_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${kova_kit_datadir}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/kova-webapi.service.in\"
                 \"${CMAKE_BINARY_DIR}/kova-webapi.service\" @ONLY)" COMPONENT kit)
install(FILES ${CMAKE_BINARY_DIR}/kova-webapi.service DESTINATION lib/systemd/system COMPONENT kit)
