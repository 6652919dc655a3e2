# What is installed, and the packages that CPack makes of it: a Debian
# package from the native build, a ZIP from the Windows build. Test programs
# and test servers are never installed.
marvox_install(PROGRAMS marvox-device marvoxctl)
marvox_install(TOOL_FILES marvoxremote)
marvox_install(STAND_IN marvox-runtime)
if(MARVOX_BACKEND STREQUAL "sim")
  marvox_install(PROGRAMS marvox-sim)
  marvox_install(TOOL_FILES marvox_platform marvox_coredll marvox_coredll_without_regcopy)
else()
  marvox_install(PROGRAMS marvox-device-session)
endif()

# The notices of the code that the programs carry: one file of
# packaging/notices each, for the header-only libraries compiled in, mbedTLS
# (on Windows linked in statically) and, on Windows, the toolchain's runtime
# linked in statically.
set(MARVOX_NOTICES cli11 nlohmann-json asio boost tomlplusplus mbedtls)
if(WIN32)
  list(APPEND MARVOX_NOTICES mingw-w64-runtime winpthreads gcc-runtime)
endif()

set(MARVOX_NOTICES_TEXT "")
foreach(notice IN LISTS MARVOX_NOTICES)
  set(notice_file ${CMAKE_SOURCE_DIR}/packaging/notices/${notice}.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notice_file})
  file(READ ${notice_file} notice_text)
  string(APPEND MARVOX_NOTICES_TEXT "\n----------------------------------------------------------------------------\n\n"
    "${notice_text}")
endforeach()

set(packaged ${CMAKE_BINARY_DIR}/packaging)
if(WIN32)
  # Read on Windows, in Notepad as well.
  foreach(text README.txt THIRD-PARTY-NOTICES.txt)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/${text}.in ${packaged}/${text} @ONLY NEWLINE_STYLE CRLF)
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${packaged}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${packaged}/README.txt ${packaged}/THIRD-PARTY-NOTICES.txt ${packaged}/LICENSE.txt
    ${CMAKE_SOURCE_DIR}/docs/protocol.md ${CMAKE_SOURCE_DIR}/docs/calls.md DESTINATION ${MARVOX_INSTALL_DOC_DIR})
else()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in ${packaged}/copyright @ONLY)
  install(DIRECTORY ${MARVOX_COLLECTION_DIR}/ DESTINATION ${MARVOX_INSTALL_COLLECTIONS_DIR}/ansible_collections/marvox/remote
    REGEX "/(__pycache__|tests/output)$" EXCLUDE)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/protocol.md ${CMAKE_SOURCE_DIR}/docs/calls.md
    ${packaged}/copyright
    DESTINATION ${MARVOX_INSTALL_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME marvox-remote)
set(CPACK_PACKAGE_VENDOR "the marvox-remote developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control of Marvox operator panels")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
# The builds whose installs make up the package: on Windows the 32-bit build
# too, for its rapi.dll.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
if(WIN32)
  set(MARVOX_X86_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/windows-x86 CACHE PATH "the 32-bit build of the desktop bridge")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${MARVOX_X86_BUILD_DIR};${PROJECT_NAME};ALL;/")
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME marvox-remote-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "marvox-remote developers <marvox-remote@example.invalid>"
    CACHE STRING "the Maintainer of the Debian package")
  # Its dependencies are those of the shared libraries its files link, libsqlite3 among them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The Ansible collection's modules run under ansible-core, which not every desktop has.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS ansible-core)
  set(CPACK_PACKAGE_DESCRIPTION [[
The remote-control module of Marvox, an operator-panel runtime on Windows CE
devices, on a simulated device: the module (each of its exported functions
one remote call), the device service marvox-device that loads it and answers
desktop clients over TCP, the desktop client marvoxctl, marvox-sim, which
creates and inspects simulated devices, a stand-in runtime for tests, and
the Ansible collection marvox.remote, whose modules drive panels through
marvoxctl.

License: Apache-2.0.]])
endif()
include(CPack)
