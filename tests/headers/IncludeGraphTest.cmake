# The include test run on a small tree of its own: the tree as it is passes, and each wrong include
# below, added alone to one file of it, makes the test fail with a message that names the file and
# the include.
#
#   cmake -DCHECK=<IncludeGraph.cmake> -DWORK_DIR=<folder> -P IncludeGraphTest.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable CHECK WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "IncludeGraphTest.cmake: ${variable} is not set")
  endif()
endforeach()
set(tree ${WORK_DIR}/tree)

# One file per layer, each including the layer below it, as the real tree does.
set(fixture
    "include/arbel/rtl/Types.h|"
    "include/arbel/Arbel.h|arbel/rtl/Types.h"
    "src/rtl/Private.h|"
    "src/rtl/Strings.cpp|arbel/rtl/Types.h,Private.h"
    "src/text/Text.h|arbel/rtl/Types.h"
    "src/file/File.h|text/Text.h"
    "src/xml/Tree.h|file/File.h"
    "src/rtti/Objects.h|text/Text.h"
    "src/ArbelImp/Storage.h|arbel/Arbel.h,xml/Tree.h,rtti/Objects.h"
    "src/Entry.cpp|ArbelImp/Storage.h"
    "tools/arbel/Own.h|"
    "tools/arbel/Main.cpp|arbel/Arbel.h,Own.h"
    "examples/demo.cpp|arbel/Arbel.h")

# The wrong includes: the file, what it includes, and what the test's message must say. In order:
# each layer reaching the one above it, the object serializer and the format reaching each other,
# the storage's interface used below the storage or by a platform header, an internal header in a
# public one, an internal header named without its folder, a folder of src/ outside the order, a
# cycle of public headers, and a host reaching past the public headers.
set(cases
    "src/rtl/Strings.cpp|text/Text.h|(rtl) includes text/Text.h (text)"
    "src/text/Text.h|file/File.h|(text) includes file/File.h (file)"
    "src/file/File.h|xml/Tree.h|(file) includes xml/Tree.h (xml)"
    "src/xml/Tree.h|ArbelImp/Storage.h|(xml) includes ArbelImp/Storage.h (ArbelImp)"
    "src/rtti/Objects.h|xml/Tree.h|(rtti) includes xml/Tree.h (xml)"
    "src/xml/Tree.h|rtti/Objects.h|(xml) includes rtti/Objects.h (rtti)"
    "src/file/File.h|arbel/Arbel.h|(file) includes arbel/Arbel.h (interface)"
    "include/arbel/rtl/Types.h|arbel/Arbel.h|(platform) includes arbel/Arbel.h (interface)"
    "include/arbel/Arbel.h|xml/Tree.h|(interface) includes xml/Tree.h (xml)"
    "src/text/Text.h|Private.h|includes Private.h without its folder"
    "src/Unplaced/Thing.h|text/Text.h|src/Unplaced/, which has no place"
    "include/arbel/Arbel.h|arbel/Arbel.h|arbel/Arbel.h includes itself"
    "tools/arbel/Main.cpp|xml/Tree.h|(a host) includes xml/Tree.h, neither a public header"
    "examples/demo.cpp|arbel/Missing.h|(a host) includes arbel/Missing.h, which is no public")

function(write_tree)
  file(REMOVE_RECURSE ${tree})
  foreach(entry IN LISTS fixture)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 path)
    list(LENGTH fields field_count)
    set(text "#pragma once\n")
    if(field_count GREATER 1)
      list(GET fields 1 includes)
      string(REPLACE "," ";" includes "${includes}")
      foreach(name IN LISTS includes)
        string(APPEND text "#include \"${name}\"\n")
      endforeach()
    endif()
    file(WRITE ${tree}/${path} "${text}")
  endforeach()
endfunction()

function(run_check out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures)
write_tree()
run_check(result output)
if(NOT result EQUAL 0)
  list(APPEND failures "the fixture, whose includes go one way, fails:\n${output}")
endif()

foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 path)
  list(GET fields 1 name)
  list(GET fields 2 message)
  write_tree()
  file(APPEND ${tree}/${path} "#include \"${name}\"\n")
  run_check(result output)
  string(FIND "${output}" "${tree}/${path}" path_at)
  string(FIND "${output}" "${message}" message_at)
  if(result EQUAL 0)
    list(APPEND failures "passes although ${path} includes ${name}")
  elseif(path_at EQUAL -1 OR message_at EQUAL -1)
    list(APPEND failures
         "fails when ${path} includes ${name}, but does not say \"${message}\" of it:\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${tree})
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the include test:\n  ${text}")
endif()
list(LENGTH cases count)
message(STATUS "the include test fails on each of ${count} wrong includes and passes without them")
