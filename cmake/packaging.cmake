# Installation and packages. ksm finds its codec library in its own directory only, so the two
# are always installed side by side.
include(GNUInstallDirs)

if(MINGW)
  # libstdc++, libgcc and winpthreads are linked into each binary, so ksm.exe and mss32.dll need
  # nothing beyond the DLLs every Windows system has, and the two files are the whole install.
  target_link_options(ksm_build_flags INTERFACE -static -static-libgcc -static-libstdc++)
endif()

if(WIN32)
  # One folder, as Windows users expect from a ZIP: the program, its library and the README.
  set(ksm_install_program_dir .)
  set(ksm_install_doc_dir .)
else()
  set(ksm_install_program_dir ${CMAKE_INSTALL_BINDIR})
  set(ksm_install_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

# The library's import library (libmss32.dll.a) is of no use: the tool never links the library.
install(TARGETS ksm mss32
  RUNTIME DESTINATION ${ksm_install_program_dir}
  LIBRARY DESTINATION ${ksm_install_program_dir}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
install(FILES README.md DESTINATION ${ksm_install_doc_dir})

set(CPACK_PACKAGE_NAME ksm)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Symbols would double the size of what users download and are of no use to them.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
