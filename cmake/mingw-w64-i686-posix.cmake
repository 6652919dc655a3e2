# 32-bit Windows: the desktop bridge for the 32-bit tools of the platform's era.
set(MARVOX_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)
