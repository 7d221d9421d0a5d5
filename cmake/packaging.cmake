# Installation and packages. ksm finds its codec library in the directory of its own real path,
# so the two are always installed side by side: in one folder on Windows, in a private folder
# under lib/ elsewhere, where a symbolic link in bin/ reaches the tool.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME ksm)
set(CPACK_PACKAGE_VENDOR Korvane)

if(MINGW)
  # libstdc++, libgcc and winpthreads are linked into each binary, so ksm.exe and mss32.dll need
  # nothing beyond the DLLs every Windows system has, and the two files are the whole program.
  target_link_options(ksm_build_flags INTERFACE -static -static-libgcc -static-libstdc++)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_resources.cmake)
endif()

# ksm_copy_with_crlf(SOURCE OUTPUT): OUTPUT, in the build directory, is SOURCE with Windows line
# ends, which Notepad before Windows 10 and cmd's labels need.
function(ksm_copy_with_crlf source output)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${output} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The library's import library (libmss32.dll.a) is of no use: the tool never links the library.
set(ksm_not_installed ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)

if(WIN32)
  # One folder, as Windows users expect from a ZIP: the program, its library, the drop target
  # beside them and the README as a text file that Notepad opens.
  ksm_copy_with_crlf(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/README.txt)
  ksm_copy_with_crlf(${PROJECT_SOURCE_DIR}/packaging/windows/ksm-drop.cmd
    ${CMAKE_BINARY_DIR}/ksm-drop.cmd)
  install(TARGETS ksm mss32 RUNTIME DESTINATION . ${ksm_not_installed})
  install(PROGRAMS ${CMAKE_BINARY_DIR}/ksm-drop.cmd DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  set(ksm_private_dir lib/ksm)
  file(RELATIVE_PATH ksm_link_target /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ksm_private_dir}/ksm)
  file(CREATE_LINK ${ksm_link_target} ${CMAKE_BINARY_DIR}/ksm-bin-link SYMBOLIC)
  install(TARGETS ksm mss32
    RUNTIME DESTINATION ${ksm_private_dir}
    LIBRARY DESTINATION ${ksm_private_dir}
    ${ksm_not_installed})
  install(FILES ${CMAKE_BINARY_DIR}/ksm-bin-link DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ksm)
  install(FILES packaging/linux/ksm.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The page (web/page.cmake), when this build has one: in its own folder beside the program on
# Windows, under share/ksm/web elsewhere.
if(ksm_web_page)
  if(WIN32)
    install(DIRECTORY ${ksm_web_page}/ DESTINATION web)
  else()
    install(DIRECTORY ${ksm_web_page}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ksm/web)
  endif()
endif()

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Symbols would double the size of what users download and are of no use to them.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  # cpack -G DEB makes ksm_1.01_amd64.deb; its dependencies come from dpkg-shlibdeps (dpkg-dev).
  set(CPACK_GENERATOR TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvane developers")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ksm converts one game sound file per run: -c compresses
a PCM WAVE file into a headerless IMA ADPCM file (.adp mono, .adx otherwise),
-d decodes such a file back into a WAVE file.")
endif()
include(CPack)
