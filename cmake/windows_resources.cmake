# Version information for ksm.exe, ksm-drop.exe and mss32.dll, and the programs' manifests,
# compiled by windres.
# The resources sit in object libraries of their own because the compiler warnings that every
# C++ target takes from ksm_build_flags mean nothing to windres.
enable_language(RC)

math(EXPR ksm_version_minor "${PROJECT_VERSION_MINOR}")
set(ksm_version_commas "${PROJECT_VERSION_MAJOR},${ksm_version_minor},0,0")
set(ksm_version_numbers "${PROJECT_VERSION_MAJOR}.${ksm_version_minor}.0.0")
set(ksm_windows_sources ${PROJECT_SOURCE_DIR}/packaging/windows)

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

# ksm_add_program_resources(TARGET DESCRIPTION): the version resource and the manifest, which
# is resource 1 of type 24, the one Windows reads when it starts the program.
function(ksm_add_program_resources target description)
  set(ksm_manifest_program ${target})
  configure_file(${ksm_windows_sources}/program.manifest ${target}.exe.manifest @ONLY)
  ksm_add_version_resource(${target} VFT_APP "${description}"
    "1 24 \"${CMAKE_CURRENT_BINARY_DIR}/${target}.exe.manifest\"")
endfunction()

ksm_add_program_resources(ksm "${PROJECT_DESCRIPTION}: game sound converter")
ksm_add_program_resources(ksm-drop "${PROJECT_DESCRIPTION}: drop target")
ksm_add_version_resource(mss32 VFT_DLL "${PROJECT_DESCRIPTION}: IMA ADPCM codec library")
