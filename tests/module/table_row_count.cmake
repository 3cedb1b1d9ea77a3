# Compiles module/api_tables.cpp as it stands, then copies of it with one row deleted from
# gTable and from gCheckTable: the first must compile, each copy must fail on its table's
# row count, so that a table cannot lose a row and still build.
#   cmake -DCXX=COMPILER -DSOURCE_DIR=DIR -DWORK_DIR=DIR -P table_row_count.cmake
foreach(var CXX SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "table_row_count.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(READ ${SOURCE_DIR}/module/api_tables.cpp source)
file(MAKE_DIRECTORY ${WORK_DIR})

# compile(NAME TEXT RESULT OUTPUT): a syntax-only compile of TEXT as WORK_DIR/NAME.
function(compile name text result_var output_var)
  file(WRITE ${WORK_DIR}/${name} "${text}")
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -I${SOURCE_DIR} ${WORK_DIR}/${name}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

compile(api_tables.cpp "${source}" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "module/api_tables.cpp does not compile on its own:\n${output}")
endif()

# A row of each table, by the function it names; the assertion's message names the table.
foreach(case "AppRestoreSurveillanceCheck_v1}[,]|gTable must hold"
             "AppRestoreListParamCheck_v1,[ ]*0, 0}[,]|gCheckTable must hold")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 row)
  list(GET case 1 expected)
  string(REGEX MATCH "\n[^\n]*${row}[^\n]*" line "${source}")
  if(line STREQUAL "")
    message(FATAL_ERROR "no row matching ${row} in module/api_tables.cpp")
  endif()
  string(REPLACE "${line}" "" shorter "${source}")
  compile(api_tables_short.cpp "${shorter}" result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "the table still compiles without its row:${line}")
  endif()
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "without${line}\nthe compile fails, but not on the row count:\n${output}")
  endif()
  message(STATUS "without${line}: refused (${expected})")
endforeach()
