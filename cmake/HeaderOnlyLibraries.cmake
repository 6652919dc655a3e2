# Debian's header-only libraries live in /usr/include, which the cross
# compiler must not search as a whole (glibc's headers are there too). Each
# library gets a target whose include folder links to just its headers.
set(MARVOX_HEADER_ONLY_ROOT ${CMAKE_BINARY_DIR}/header-only)

function(marvox_header_only_library target)
  foreach(entry IN LISTS ARGN)
    if(NOT EXISTS /usr/include/${entry})
      message(FATAL_ERROR "/usr/include/${entry} is missing: install the Debian package that ships it")
    endif()
    file(MAKE_DIRECTORY ${MARVOX_HEADER_ONLY_ROOT}/${target})
    file(CREATE_LINK /usr/include/${entry} ${MARVOX_HEADER_ONLY_ROOT}/${target}/${entry} SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${MARVOX_HEADER_ONLY_ROOT}/${target})
endfunction()

marvox_header_only_library(marvox_cli11 CLI)
marvox_header_only_library(marvox_json nlohmann)
marvox_header_only_library(marvox_tomlplusplus toml++)
marvox_header_only_library(marvox_asio asio asio.hpp)
target_compile_definitions(marvox_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
if(WIN32)
  target_link_libraries(marvox_asio INTERFACE ws2_32 mswsock)
endif()
# Boost.Beast and the Boost.Asio it runs on, for the dashboard's HTTP server:
# the rest of the programs use standalone Asio, which is kept apart from it.
marvox_header_only_library(marvox_boost_beast boost)
target_compile_definitions(marvox_boost_beast INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
if(WIN32)
  target_link_libraries(marvox_boost_beast INTERFACE ws2_32 mswsock)
endif()
