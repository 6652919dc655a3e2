# What every build but the sanitizers' is hardened with (their own checks
# cover more, and the checked functions of the C library would hide the
# accesses they watch): the stack protector, and the C library's checked
# functions wherever the build optimizes (at -O0 they check nothing and
# warn). On Linux the relocations are read-only once the program is loaded,
# every symbol bound at its start; PIE is the compiler's default there. For
# Windows mingw-w64 brings both through libssp, linked in statically (the
# link takes the option too, to pull it in); ASLR, DEP and high-entropy
# addresses are the PE linker's defaults.
if(NOT MARVOX_SANITIZE)
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  if(WIN32)
    add_link_options(-fstack-protector-strong)
  else()
    add_link_options(-Wl,-z,relro,-z,now)
  endif()
endif()
