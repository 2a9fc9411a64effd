# Warnings for every target of this project: -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion,
# and errors for warnings when ARBEL_WERROR is on (the presets and CI; off by default when
# ArbelDoc is built inside another project, whose compilers this project has never met):
#
#   arbel_set_warnings(target)
#
# g++ 12 reports -Wrestrict on std::string assignments and concatenations in optimised builds
# (a false positive of its libstdc++, fixed in later releases), so that one warning is left out
# there; AddressSanitizer builds still catch real overlapping copies.
function(arbel_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion)
  if(ARBEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
