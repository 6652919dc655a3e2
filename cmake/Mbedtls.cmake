# mbedTLS, the one TLS library of both builds, as the target marvox_mbedtls.
# Linux: Debian's libmbedtls-dev, from the system. Windows: the same version
# built with this toolchain by scripts/windows-mbedtls.sh into its cache
# outside the source tree, which that script names.
add_library(marvox_mbedtls INTERFACE)
if(WIN32)
  set(triplet ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-mbedtls.sh folder ${triplet}
    OUTPUT_VARIABLE folder ERROR_VARIABLE problem RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mbedTLS for Windows: ${problem}")
  endif()
  set(libraries ${folder}/lib/libmbedtls.a ${folder}/lib/libmbedx509.a ${folder}/lib/libmbedcrypto.a)
  foreach(library IN LISTS libraries)
    if(NOT EXISTS ${library})
      message(FATAL_ERROR "mbedTLS for Windows (${triplet}) is not built: ${library} is missing. "
        "Run scripts/install-dependencies.sh test, which builds it into ${folder}.")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${libraries})
  target_include_directories(marvox_mbedtls SYSTEM INTERFACE ${folder}/include)
  # The entropy source is the system's cryptographic provider.
  target_link_libraries(marvox_mbedtls INTERFACE ${libraries} advapi32)
  message(STATUS "mbedTLS for Windows: ${folder}")
else()
  find_path(MARVOX_MBEDTLS_INCLUDE_DIR mbedtls/ssl.h)
  find_library(MARVOX_MBEDTLS_TLS mbedtls)
  find_library(MARVOX_MBEDTLS_X509 mbedx509)
  find_library(MARVOX_MBEDTLS_CRYPTO mbedcrypto)
  if(NOT MARVOX_MBEDTLS_INCLUDE_DIR OR NOT MARVOX_MBEDTLS_TLS OR NOT MARVOX_MBEDTLS_X509 OR NOT MARVOX_MBEDTLS_CRYPTO)
    message(FATAL_ERROR "mbedTLS is missing: install Debian's libmbedtls-dev (scripts/install-dependencies.sh demo)")
  endif()
  target_include_directories(marvox_mbedtls SYSTEM INTERFACE ${MARVOX_MBEDTLS_INCLUDE_DIR})
  target_link_libraries(marvox_mbedtls INTERFACE ${MARVOX_MBEDTLS_TLS} ${MARVOX_MBEDTLS_X509} ${MARVOX_MBEDTLS_CRYPTO})
endif()
