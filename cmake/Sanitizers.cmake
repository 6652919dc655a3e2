# The sanitize preset: clang with AddressSanitizer and UndefinedBehaviorSanitizer
# on the simulated device, and the fuzzers (fuzz/) built beside the tests. Any
# report ends the program.
option(MARVOX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers" OFF)
if(MARVOX_SANITIZE)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MARVOX_SANITIZE needs clang on Linux (the sanitize preset)")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Marks the targets whose coverage guides the fuzzers. Only libraries that
# stay loaded: libFuzzer keeps writing to a library's counters after it has
# been unloaded.
function(marvox_fuzzed_code)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endfunction()
