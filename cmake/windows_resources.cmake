# Version information for ksm.exe and mss32.dll, and ksm.exe's manifest, compiled by windres.
# The resources sit in object libraries of their own because the compiler warnings that every
# C++ target takes from ksm_build_flags mean nothing to windres.
enable_language(RC)

math(EXPR ksm_version_minor "${PROJECT_VERSION_MINOR}")
set(ksm_version_commas "${PROJECT_VERSION_MAJOR},${ksm_version_minor},0,0")
set(ksm_version_numbers "${PROJECT_VERSION_MAJOR}.${ksm_version_minor}.0.0")
set(ksm_windows_sources ${PROJECT_SOURCE_DIR}/packaging/windows)

configure_file(${ksm_windows_sources}/ksm.exe.manifest ksm.exe.manifest @ONLY)

# ksm_add_version_resource(TARGET FILE_TYPE DESCRIPTION [MANIFEST]): links TARGET with its
# version resource and MANIFEST, a resource line; FILE_TYPE is VFT_APP or VFT_DLL.
function(ksm_add_version_resource target file_type description)
  set(ksm_file_name $<TARGET_FILE_NAME:${target}>)
  set(ksm_file_type ${file_type})
  set(ksm_file_description "${description}")
  set(ksm_manifest_resource "${ARGN}")
  # The file name is known only when the build is generated.
  configure_file(${ksm_windows_sources}/version.rc.in ${target}_version.rc @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_resource.rc
    INPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  add_library(${target}_resource OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${target}_resource.rc)
  target_link_libraries(${target} PRIVATE ${target}_resource)
endfunction()

# Resource 1 of type 24 is the manifest Windows reads when it starts the program.
ksm_add_version_resource(ksm VFT_APP "${PROJECT_DESCRIPTION}: game sound converter"
  "1 24 \"${CMAKE_CURRENT_BINARY_DIR}/ksm.exe.manifest\"")
ksm_add_version_resource(mss32 VFT_DLL "${PROJECT_DESCRIPTION}: IMA ADPCM codec library")
