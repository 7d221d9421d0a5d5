# The page (web/), for a native or cross build: the target ksm_web builds it with Emscripten
# (web/build.sh) into one folder that every build directory of this source tree shares, so that
# the WebAssembly module is compiled once, and again only when its sources change. The target
# checks for its tools (Emscripten and node) when it runs and says which are missing, so a build
# directory configured before they were installed builds the page afterwards as it is. A plain
# build leaves the page out unless KSM_BUILD_PAGE asks for it; the packages carry it when it has
# been built (cmake/packaging.cmake), and its tests, in Chromium, Firefox and WebKitGTK, build it
# first.
set(KSM_WEB_PAGE_DIR "" CACHE PATH "Where ksm_web builds the page (empty: build/web in the sources)")
option(KSM_BUILD_PAGE "Build the page with every build (needs Emscripten and node)" OFF)
set(ksm_web_source ${PROJECT_SOURCE_DIR}/web)
set(ksm_web_page "${KSM_WEB_PAGE_DIR}")
if(NOT ksm_web_page)
  set(ksm_web_page ${PROJECT_SOURCE_DIR}/build/web)
endif()

set(ksm_web_in_all)
if(KSM_BUILD_PAGE)
  set(ksm_web_in_all ALL)
endif()
add_custom_target(ksm_web ${ksm_web_in_all}
  COMMAND ${ksm_web_source}/build.sh ${ksm_web_page}
  COMMENT "Building the page with Emscripten"
  VERBATIM)

# What the page lacks on this machine now, for the notes below; the target checks again.
execute_process(COMMAND ${ksm_web_source}/build.sh --check
  OUTPUT_VARIABLE ksm_web_missing OUTPUT_STRIP_TRAILING_WHITESPACE)
if(KSM_BUILD_PAGE AND ksm_web_missing)
  message(NOTICE "${ksm_web_missing}")
endif()

# The page runs none of the native code, so a sanitizer build does not test it again. One test per
# browser engine; each skips, saying why, when its browser or driver is missing (web/tests/run.js).
find_program(KSM_NODE node)
if(KSM_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT KSM_SANITIZE)
  set(ksm_web_reason "${ksm_web_missing}")
  if(NOT ksm_web_reason AND NOT KSM_NODE)
    set(ksm_web_reason "node not found (apt-get install nodejs npm)")
  endif()
  if(ksm_web_reason)
    message(NOTICE "The page's tests skip: ${ksm_web_reason}")
  else()
    # The page as its sources are now: a step that costs nothing when it is built already.
    add_test(NAME web_page_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ksm_web)
    set_tests_properties(web_page_build PROPERTIES FIXTURES_SETUP ksm_web_page LABELS slow-web)
    # The block search in WebAssembly: its SIMD extension, which the page runs, against the plain
    # code, built beside the page's module.
    add_test(NAME web_search_instruction_sets
      COMMAND ${KSM_NODE} ${ksm_web_page}.module/search_agreement_check.js)
    set_tests_properties(web_search_instruction_sets PROPERTIES
      FIXTURES_REQUIRED ksm_web_page LABELS slow-web)
  endif()
  foreach(engine chromium firefox webkit)
    if(ksm_web_reason)
      add_test(NAME web_page_${engine} COMMAND sh -c "echo \"skipped: $0\"; exit 77" "${ksm_web_reason}")
    else()
      add_test(NAME web_page_${engine} COMMAND ${KSM_NODE} ${ksm_web_source}/tests/run.js ${engine})
      set_tests_properties(web_page_${engine} PROPERTIES FIXTURES_REQUIRED ksm_web_page ENVIRONMENT
        "KSM_WEB_PAGE=${ksm_web_page};KSM_TOOL=$<TARGET_FILE:ksm>;KSM_WEB_SHOTS=${CMAKE_BINARY_DIR}/web-shots")
    endif()
    set_tests_properties(web_page_${engine} PROPERTIES SKIP_RETURN_CODE 77 LABELS slow-web TIMEOUT 1500)
  endforeach()
endif()
