# The helpers of the package tests' scripts (run with cmake -P), included by each.

# Runs a command; fails with its output unless it exits 0. OUTPUT_VARIABLE gets standard output.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT_VARIABLE" "COMMAND")
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN arg_COMMAND " " line)
    message(FATAL_ERROR "failed (${status}): ${line}\n${out}\n${err}")
  endif()
  if(arg_OUTPUT_VARIABLE)
    set(${arg_OUTPUT_VARIABLE} "${out}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: expected to match '${pattern}', got:\n${text}")
  endif()
endfunction()

# Builds examples/settings.cpp into program with the flags `pkg-config --cflags --libs arbeldoc`
# gives (after the compiler flags in extra) and a run path to libdir, runs it on a new settings
# file beside it, and expects its first run.
function(build_and_run_by_pkg_config pkgConfig examples libdir program extra)
  run(COMMAND ${pkgConfig} --cflags --libs arbeldoc OUTPUT_VARIABLE flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(extra UNIX_COMMAND "${extra}")
  run(COMMAND ${CXX_COMPILER} -std=c++20 ${extra} ${examples}/settings.cpp ${flags}
              -Wl,-rpath,${libdir} -o ${program})
  run(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program} ${program}.xml
      OUTPUT_VARIABLE runs)
  expect_match("${runs}" "runs: 1\n" "the example built by pkg-config")
endfunction()
