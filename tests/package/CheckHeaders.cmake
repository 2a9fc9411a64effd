# Run by CTest with -P: every public header, compiled below C++20, gives as its first error the
# message that names the language version, not one deep inside a standard header (that each
# compiles alone as C++20 is PublicHeadersCompileAlone's test). Any failure ends the script with
# FATAL_ERROR.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/arbel/*.h)
set(message "The ArbelDoc headers need C++20 or later: compile with -std=c++20.")
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(header ${headers})
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${WORK_DIR}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX_COMPILER} -std=c++17 -fsyntax-only -I${INCLUDE_DIR} ${source}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  string(REGEX MATCH "error: [^\n]*" first "${err}")
  string(FIND "${first}" "${message}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${header} as C++17: expected the message\n  ${message}\n"
                        "as the first error, got:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
