# cmake -DSOURCE_DIR=... -P layering_check.cmake: fails when a file outside src/cli/ includes a
# header of src/cli/. The front end's fatal error and exit clean-up belong to the ksm executable
# alone; every other front end, test and layer reaches the conversions and the faults' messages
# without them.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp
  ${SOURCE_DIR}/include/*.hpp ${SOURCE_DIR}/mss32/*.cpp ${SOURCE_DIR}/mss32/*.hpp
  ${SOURCE_DIR}/web/module/*.cpp ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.hpp
  ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.hpp ${SOURCE_DIR}/bench/*.cpp)
set(offenders)
foreach(source ${sources})
  if(source MATCHES "^src/cli/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]cli/")
  foreach(line ${includes})
    list(APPEND offenders "${source}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "Only src/cli/ may include src/cli/:\n  ${listed}")
endif()
list(LENGTH sources checked)
message(STATUS "${checked} files checked: none outside src/cli/ includes src/cli/")
