# Where installed files go, and marvox_install(), which installs targets by
# what they are to a user.
#
# Linux, in the GNUInstallDirs layout: the programs in bin; what they load or
# install into devices (the module, the simulated device's libraries, the
# stand-in runtime) in a folder of the tools' own, lib/.../marvox-remote, which
# an installed program finds from its own place (host::ToolFile) and its
# libraries by a run path relative to it, so that a tree works wherever it is
# installed; the docs in share/doc/marvox-remote; the Ansible collection in
# share/ansible/collections, where ansible-core finds it under /usr.
# Windows: one flat folder, since the device service loads the module from
# beside itself; the stand-in runtime in a folder whose name says what it is
# for, and each desktop bridge DLL in the folder named for its bitness.
# Debian keeps libraries in lib/<multiarch triplet>. GNUInstallDirs chooses
# that for the prefix /usr alone, which is the package's; a build configured
# for another prefix gets it too, so that its package is the same.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
if(WIN32)
  set(MARVOX_INSTALL_PROGRAM_DIR .)
  set(MARVOX_INSTALL_TOOL_FILES_DIR .)
  set(MARVOX_INSTALL_STAND_IN_DIR stand-in-runtime-for-tests)
  set(MARVOX_INSTALL_DOC_DIR .)
else()
  set(MARVOX_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(MARVOX_INSTALL_TOOL_FILES_DIR ${CMAKE_INSTALL_LIBDIR}/marvox-remote)
  set(MARVOX_INSTALL_STAND_IN_DIR ${MARVOX_INSTALL_TOOL_FILES_DIR})
  set(MARVOX_INSTALL_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  # Where ansible-core looks for collections by default, under the prefix /usr.
  set(MARVOX_INSTALL_COLLECTIONS_DIR ${CMAKE_INSTALL_DATAROOTDIR}/ansible/collections)
endif()
file(RELATIVE_PATH MARVOX_TOOL_FILES_FROM_PROGRAMS /${MARVOX_INSTALL_PROGRAM_DIR} /${MARVOX_INSTALL_TOOL_FILES_DIR})

# marvox_install(KIND TARGET...), KIND being one of
#   PROGRAMS    what users run (bin; the folder itself on Windows)
#   TOOL_FILES  what the programs load or install into devices
#   STAND_IN    the stand-in runtime, for tests
#   BRIDGE      a desktop bridge DLL (Windows: in 32-bit or 64-bit, by the build's)
# On Windows each gets the version resource.
function(marvox_install kind)
  if(kind STREQUAL "PROGRAMS")
    set(destination ${MARVOX_INSTALL_PROGRAM_DIR})
    set(run_path "$ORIGIN/${MARVOX_TOOL_FILES_FROM_PROGRAMS}")
  elseif(kind STREQUAL "TOOL_FILES")
    set(destination ${MARVOX_INSTALL_TOOL_FILES_DIR})
    set(run_path "$ORIGIN")
  elseif(kind STREQUAL "STAND_IN")
    # Links nothing of ours: copies of it run inside devices.
    set(destination ${MARVOX_INSTALL_STAND_IN_DIR})
    set(run_path "")
  elseif(kind STREQUAL "BRIDGE" AND WIN32)
    math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
    set(destination ${bits}-bit)
    set(run_path "")
  else()
    message(FATAL_ERROR "marvox_install: ${kind} is no kind of installed file on this platform")
  endif()
  foreach(target IN LISTS ARGN)
    if(WIN32)
      marvox_add_version_resource(${target})
    else()
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "${run_path}")
    endif()
    # A DLL's import library is for linking against it, which nobody does.
    install(TARGETS ${target}
      RUNTIME DESTINATION ${destination}
      LIBRARY DESTINATION ${destination}
      ARCHIVE DESTINATION ${destination} EXCLUDE_FROM_ALL)
  endforeach()
endfunction()
