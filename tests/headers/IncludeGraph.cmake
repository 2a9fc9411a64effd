# Checks which way the includes go: no public header reaches itself through the headers it
# includes (a cycle hides behind "#pragma once" and breaks as soon as the order changes), and the
# platform layer, its public headers and its sources, includes nothing of the storage (only
# arbel/rtl/ headers, its own internal headers and the system's), and the tool, tools/arbel/,
# includes only the public headers and its own. Headers are listed when the test runs.
#
#   cmake -DSOURCE_DIR=<project> -P IncludeGraph.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "IncludeGraph.cmake: SOURCE_DIR is not set")
endif()
set(include_dir ${SOURCE_DIR}/include)

# The project headers a file includes with quotes, as written ("arbel/rtl/Types.h").
function(quoted_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(result)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    list(APPEND result ${name})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(errors)

file(GLOB_RECURSE headers RELATIVE ${include_dir} ${include_dir}/*.h)
foreach(header IN LISTS headers)
  quoted_includes(${include_dir}/${header} direct)
  set(edges_${header} ${direct})
endforeach()
foreach(header IN LISTS headers)
  set(reached)
  set(pending ${edges_${header}})
  while(pending)
    list(POP_FRONT pending next)
    if(next IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${next})
    list(APPEND pending ${edges_${next}})
  endwhile()
  if(header IN_LIST reached)
    string(REPLACE ";" ", " direct_text "${edges_${header}}")
    list(APPEND errors "${header} includes itself through one of ${direct_text}")
  endif()
endforeach()

file(GLOB rtl_files ${include_dir}/arbel/rtl/*.h ${SOURCE_DIR}/src/rtl/*.cpp ${SOURCE_DIR}/src/rtl/*.h)
foreach(file IN LISTS rtl_files)
  quoted_includes(${file} direct)
  foreach(name IN LISTS direct)
    if(name MATCHES "^arbel/" AND NOT name MATCHES "^arbel/rtl/")
      list(APPEND errors "${file} (platform layer) includes the storage's ${name}")
    elseif(name MATCHES "/" AND NOT name MATCHES "^arbel/rtl/")
      list(APPEND errors "${file} (platform layer) includes ${name} from outside it")
    endif()
  endforeach()
endforeach()

# The tool is a host like any other: the storage's internals stay out of it.
file(GLOB tool_files ${SOURCE_DIR}/tools/arbel/*.cpp ${SOURCE_DIR}/tools/arbel/*.h)
foreach(file IN LISTS tool_files)
  quoted_includes(${file} direct)
  foreach(name IN LISTS direct)
    if(name MATCHES "^arbel/")
      if(NOT EXISTS ${include_dir}/${name})
        list(APPEND errors "${file} (the tool) includes ${name}, which is no public header")
      endif()
    elseif(name MATCHES "/" OR NOT EXISTS ${SOURCE_DIR}/tools/arbel/${name})
      list(APPEND errors "${file} (the tool) includes ${name}, neither a public header nor its own")
    endif()
  endforeach()
endforeach()

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "include directions:\n  ${text}")
endif()
list(LENGTH headers count)
list(LENGTH rtl_files rtl_count)
list(LENGTH tool_files tool_count)
message(STATUS "${count} public headers without a cycle; "
               "${rtl_count} files of the platform layer include only the platform layer; "
               "${tool_count} files of the tool include only public headers and its own")
