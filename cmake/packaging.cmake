# Installation and packages. ksm finds its codec library in the directory of its own real path,
# so the two are always installed side by side: in one folder on Windows, in a private folder
# under libexec/ elsewhere, where a symbolic link in bin/ reaches the tool.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME ksm)
set(CPACK_PACKAGE_VENDOR Korvane)
# Where users report problems: the Debian package's maintainer and the Windows guide name it.
set(KSM_CONTACT_NAME "Korvane developers")
set(KSM_CONTACT "ksm@korvane.example")

if(MINGW)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_resources.cmake)
endif()

# ksm_configure_with_crlf(SOURCE OUTPUT): OUTPUT, in the build directory, is SOURCE with its
# @VARIABLES@ replaced and Windows line ends, which Notepad before Windows 10 needs.
function(ksm_configure_with_crlf source output)
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${output} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The library's import library (libmss32.dll.a) is of no use: the tool never links the library.
set(ksm_not_installed ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)

if(WIN32)
  # One folder, as Windows users expect from a ZIP: the programs, the library and a short guide
  # for Windows users as a text file that Notepad opens. The README is for developers.
  ksm_configure_with_crlf(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
    ${CMAKE_BINARY_DIR}/README.txt)
  install(TARGETS ksm ksm-drop mss32 RUNTIME DESTINATION . ${ksm_not_installed})
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  # libexec/ holds programs that users reach by other means, here bin/ksm. The library beside
  # the tool is private: the dynamic linker never looks there, and the package needs no
  # ldconfig call.
  set(ksm_private_dir ${CMAKE_INSTALL_LIBEXECDIR}/ksm)
  file(RELATIVE_PATH ksm_link_target /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ksm_private_dir}/ksm)
  file(CREATE_LINK ${ksm_link_target} ${CMAKE_BINARY_DIR}/ksm-bin-link SYMBOLIC)
  install(TARGETS ksm mss32
    RUNTIME DESTINATION ${ksm_private_dir}
    LIBRARY DESTINATION ${ksm_private_dir}
    ${ksm_not_installed})
  # Stripping drops the compilers' version notes too, which nothing reads at run time.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(binary ksm mss32.dll)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ksm_private_dir}/\${binary}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
  install(FILES ${CMAKE_BINARY_DIR}/ksm-bin-link DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ksm)

  # The manual page and the changelog are installed compressed, as Debian's packages have them;
  # -n leaves out the name and time, so that the same sources give the same bytes.
  find_program(KSM_GZIP gzip REQUIRED)
  configure_file(packaging/linux/changelog changelog @ONLY)
  configure_file(packaging/linux/copyright copyright @ONLY)
  configure_file(packaging/linux/ksm.1 ksm.1 COPYONLY)
  foreach(name ksm.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
      COMMAND ${KSM_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/${name}
      DEPENDS ${CMAKE_BINARY_DIR}/${name}
      VERBATIM)
  endforeach()
  add_custom_target(ksm_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/ksm.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/ksm.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${CMAKE_BINARY_DIR}/copyright README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Release builds are hardened as Debian hardens its own packages: checked buffer functions
  # where the compiler knows the sizes, and the relocations resolved and made read-only at start.
  if(NOT KSM_SANITIZE)
    target_compile_options(ksm_build_flags INTERFACE
      "$<$<CONFIG:Release>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    target_link_options(ksm_build_flags INTERFACE "$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")
  endif()
endif()
# The page, when it has been built (the ksm_web target, web/page.cmake): in its own folder beside
# the program on Windows, under share/ksm/web elsewhere. Installing builds nothing, so an install
# as root leaves no files of root's in the sources; without the page it says how to build it.
if(WIN32)
  set(ksm_web_destination web)
else()
  set(ksm_web_destination ${CMAKE_INSTALL_DATADIR}/ksm/web)
  set(ksm_web_lintian_overrides "
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
      TYPE FILE RENAME ksm FILES \"${PROJECT_SOURCE_DIR}/web/lintian-overrides\")")
endif()
install(CODE "
  if(EXISTS \"${ksm_web_page}/index.html\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ksm_web_destination}\"
      TYPE DIRECTORY FILES \"${ksm_web_page}/\")
    ${ksm_web_lintian_overrides}
  else()
    message(NOTICE \"The page is left out: it has not been built \"
      \"(cmake --build ${CMAKE_BINARY_DIR} --target ksm_web).\")
  endif()")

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
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KSM_CONTACT_NAME} <${KSM_CONTACT}>")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ksm converts one game sound file per run: -c compresses
a PCM WAVE file into a headerless IMA ADPCM file (.adp mono, .adx otherwise),
-d decodes such a file back into a WAVE file.")
endif()
include(CPack)
