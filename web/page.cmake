# The page (web/), for a native build: built with Emscripten into web/ of the build directory,
# installed with the tool (cmake/packaging.cmake) and tested in Chromium, Firefox and WebKitGTK.
# KSM_WEB_PAGE_DIR names a page built already (web/build.sh DIR), so that several builds can share
# one; when it is empty the page is built here (test.sh sets it in the environment for all its
# builds). Without Emscripten, node or the npm packages the page is left out and its tests skip,
# saying why.
set(KSM_WEB_PAGE_DIR "" CACHE PATH "A page built by web/build.sh, to use instead of building one")
set(ksm_web_page "${KSM_WEB_PAGE_DIR}")
if(NOT ksm_web_page)
  set(ksm_web_page "$ENV{KSM_WEB_PAGE_DIR}")
endif()
find_program(KSM_EMCMAKE emcmake)
find_program(KSM_NODE node)
set(ksm_web_source ${PROJECT_SOURCE_DIR}/web)

set(ksm_web_missing "")
if(NOT ksm_web_page)
  if(NOT KSM_EMCMAKE)
    list(APPEND ksm_web_missing "Emscripten (apt-get install emscripten node-acorn)")
  endif()
  if(NOT KSM_NODE)
    list(APPEND ksm_web_missing "node (apt-get install nodejs npm)")
  endif()
  if(NOT EXISTS ${ksm_web_source}/node_modules/fflate/umd/index.js)
    list(APPEND ksm_web_missing "the npm packages (npm ci in web/)")
  endif()
  if(ksm_web_missing)
    list(JOIN ksm_web_missing ", " ksm_web_reason)
    set(ksm_web_reason "${ksm_web_reason} not found")
    message(NOTICE "The page is not built and its tests skip: ${ksm_web_reason}.")
  else()
    set(ksm_web_page ${CMAKE_BINARY_DIR}/web)
    file(GLOB_RECURSE ksm_web_inputs CONFIGURE_DEPENDS
      ${ksm_web_source}/page/* ${ksm_web_source}/module/* ${ksm_web_source}/*.js
      ${ksm_web_source}/*.sh ${ksm_web_source}/CMakeLists.txt ${PROJECT_SOURCE_DIR}/include/*.hpp
      ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.hpp
      ${PROJECT_SOURCE_DIR}/mss32/*.cpp ${PROJECT_SOURCE_DIR}/mss32/*.hpp)
    add_custom_command(OUTPUT ${ksm_web_page}/index.html
      COMMAND ${ksm_web_source}/build.sh ${ksm_web_page}
      DEPENDS ${ksm_web_inputs}
      COMMENT "Building the page with Emscripten"
      VERBATIM)
    add_custom_target(ksm_web ALL DEPENDS ${ksm_web_page}/index.html)
  endif()
endif()

# The page runs none of the native code, so a sanitizer build does not test it again. One test per
# browser engine; each skips, saying why, when its browser or driver is missing (web/tests/run.js).
if(KSM_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT KSM_SANITIZE)
  if(NOT ksm_web_reason AND NOT KSM_NODE)
    set(ksm_web_reason "node not found (apt-get install nodejs npm)")
  endif()
  foreach(engine chromium firefox webkit)
    if(ksm_web_reason)
      add_test(NAME web_page_${engine} COMMAND sh -c "echo \"skipped: $0\"; exit 77" "${ksm_web_reason}")
    else()
      add_test(NAME web_page_${engine} COMMAND ${KSM_NODE} ${ksm_web_source}/tests/run.js ${engine})
      set_tests_properties(web_page_${engine} PROPERTIES ENVIRONMENT
        "KSM_WEB_PAGE=${ksm_web_page};KSM_TOOL=$<TARGET_FILE:ksm>;KSM_WEB_SHOTS=${CMAKE_BINARY_DIR}/web-shots")
    endif()
    set_tests_properties(web_page_${engine} PROPERTIES SKIP_RETURN_CODE 77 LABELS slow-web TIMEOUT 900)
  endforeach()
endif()
