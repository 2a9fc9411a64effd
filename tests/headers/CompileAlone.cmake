# Compiles every public header on its own: one generated source per header, which includes it
# twice (the second inclusion must add nothing), built with the strictest warnings a host may
# use. A header that needs another it does not include, that takes part in an include cycle, or
# that warns, fails the test. The headers are listed when the test runs, so a header added later
# is checked without any change here.
#
#   cmake -DCOMPILER=<c++> -DINCLUDE_DIR=<include> -DWORK_DIR=<folder> -P CompileAlone.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable COMPILER INCLUDE_DIR WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CompileAlone.cmake: ${variable} is not set")
  endif()
endforeach()

set(flags -std=c++20 -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Werror -fsyntax-only)
file(GLOB_RECURSE headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/*.h)
list(SORT headers)
if(NOT headers)
  message(FATAL_ERROR "no public header under ${INCLUDE_DIR}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(failed)
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${WORK_DIR}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} ${flags} -I${INCLUDE_DIR} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(STATUS "alone: ${header}")
  else()
    message("${header} does not compile alone:\n${output}")
    list(APPEND failed ${header})
  endif()
endforeach()

list(LENGTH headers count)
if(failed)
  message(FATAL_ERROR "headers that do not compile alone: ${failed}")
endif()
message(STATUS "${count} public headers compile alone")
