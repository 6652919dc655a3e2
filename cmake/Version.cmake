# The project's version, as project() gives it: printed by the tools'
# --version, carried by the packages and by the version resource of every
# Windows program and DLL that is installed.
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/version.h.in ${CMAKE_BINARY_DIR}/generated/version/marvox/version.h
  @ONLY)
add_library(marvox_version INTERFACE)
target_include_directories(marvox_version INTERFACE ${CMAKE_BINARY_DIR}/generated/version)

if(WIN32)
  enable_language(RC)
endif()
set(MARVOX_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/templates/version.rc.in)

# Gives a Windows program or DLL its version resource: the project's version,
# and the target's own file name and kind.
function(marvox_add_version_resource target)
  file(READ ${MARVOX_VERSION_RESOURCE_TEMPLATE} text)
  string(CONFIGURE "${text}" text @ONLY)
  set(resource ${CMAKE_BINARY_DIR}/generated/version/${target}.rc)
  file(GENERATE OUTPUT ${resource} CONTENT "${text}")
  target_sources(${target} PRIVATE ${resource})
endfunction()
