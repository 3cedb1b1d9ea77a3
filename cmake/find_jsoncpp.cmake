# jsoncpp, the module's one library, as the target JsonCpp::JsonCpp whatever the installed
# jsoncpp provides. Its CMake package names its target JsonCpp::JsonCpp from 1.9.5 on,
# jsoncpp_lib (shared) or jsoncpp_static before (1.9.4 on Debian 11); where there is no CMake
# package, its pkg-config file (jsoncpp.pc) is used. Without either, the configure stops here
# with one line, before any source fails to find <json/json.h>.
find_package(jsoncpp CONFIG QUIET)
set(kova_jsoncpp_found "")
if(TARGET JsonCpp::JsonCpp)
  set(kova_jsoncpp_found "JsonCpp::JsonCpp of its CMake package")
else()
  foreach(candidate jsoncpp_lib jsoncpp_static)
    if(TARGET ${candidate})
      add_library(JsonCpp::JsonCpp INTERFACE IMPORTED)
      set_target_properties(JsonCpp::JsonCpp PROPERTIES INTERFACE_LINK_LIBRARIES ${candidate})
      set(kova_jsoncpp_found "${candidate} of its CMake package")
      break()
    endif()
  endforeach()
endif()

if(NOT kova_jsoncpp_found)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(KOVA_JSONCPP QUIET IMPORTED_TARGET jsoncpp)
  endif()
  if(NOT KOVA_JSONCPP_FOUND)
    # The leading space keeps CMake from wrapping the line.
    message(FATAL_ERROR " jsoncpp not found (no jsoncppConfig.cmake, no jsoncpp.pc for this "
      "target): install libjsoncpp-dev (libjsoncpp-dev:ARCH for a cross build) or name its "
      "folder in CMAKE_PREFIX_PATH")
  endif()
  add_library(JsonCpp::JsonCpp INTERFACE IMPORTED)
  set_target_properties(JsonCpp::JsonCpp PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::KOVA_JSONCPP)
  set(jsoncpp_VERSION ${KOVA_JSONCPP_VERSION})
  set(kova_jsoncpp_found "its pkg-config file")
endif()
message(STATUS "jsoncpp ${jsoncpp_VERSION}: ${kova_jsoncpp_found}")
