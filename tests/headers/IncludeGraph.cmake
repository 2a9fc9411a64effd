# Checks which way the includes go. No public header reaches itself through the headers it
# includes (a cycle hides behind "#pragma once" and breaks as soon as the order changes). Every
# file of src/ and include/ includes only from its own layer and the layers below it:
#
#   platform (include/arbel/rtl/, src/rtl/)  <  text  <  file  <  xml (the format's tree)
#     <  ArbelImp (the storage) and src/ArbelDoc.cpp (its entry point)
#
# with the object serializer, rtti/, beside the format: it stands on the platform and the text
# helpers and never reaches the format's tree, nor the tree it. The storage's public interface
# (include/arbel/ outside rtl/) is the storage's alone below src/. The hosts (the tool, the
# examples, the host test) include only the public headers and their own. Files are listed when
# the test runs, and a folder of src/ without a place in the order fails it.
#
#   cmake -DSOURCE_DIR=<project> -P IncludeGraph.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "IncludeGraph.cmake: SOURCE_DIR is not set")
endif()
set(include_dir ${SOURCE_DIR}/include)

# What each layer may include, besides the system's headers. "platform" is include/arbel/rtl/,
# "interface" the rest of include/arbel/, every other word a folder of src/.
set(may_include_platform platform)
set(may_include_interface platform interface)
set(may_include_rtl platform)
set(may_include_text platform text)
set(may_include_file platform text file)
set(may_include_xml platform text file xml)
set(may_include_rtti platform text rtti)
set(may_include_ArbelImp platform interface text file xml rtti ArbelImp)
set(may_include_entry platform interface ArbelImp)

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

# The layer an include written as `name` belongs to ("" for a header named without a folder).
function(layer_of_include name out)
  if(name MATCHES "^arbel/rtl/")
    set(${out} platform PARENT_SCOPE)
  elseif(name MATCHES "^arbel/")
    set(${out} interface PARENT_SCOPE)
  elseif(name MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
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
    list(APPEND errors "${include_dir}/${header} includes itself through one of ${direct_text}")
  endif()
endforeach()

# The layer a file of include/ or src/ is in: the layer of the include that names it from there
# ("platform" or "interface" for a public header, the folder below src/), or "entry" for a file of
# src/ itself.
function(layer_of_file file out)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
  string(REGEX REPLACE "^(include|src)/" "" name "${relative}")
  layer_of_include("${name}" layer)
  if(layer STREQUAL "")
    set(layer entry)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE layered_files ${include_dir}/*.h ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
foreach(file IN LISTS layered_files)
  layer_of_file(${file} layer)
  if(NOT DEFINED may_include_${layer})
    list(APPEND errors "${file} is in src/${layer}/, which has no place in the order of the layers")
    continue()
  endif()
  quoted_includes(${file} direct)
  foreach(name IN LISTS direct)
    layer_of_include(${name} target)
    if(target STREQUAL "")
      # Only the platform layer includes its private headers by their name alone.
      get_filename_component(folder ${file} DIRECTORY)
      if(NOT layer STREQUAL "rtl" OR NOT EXISTS ${folder}/${name})
        list(APPEND errors "${file} includes ${name} without its folder below src/ or include/")
      endif()
    elseif(NOT target IN_LIST may_include_${layer})
      list(APPEND errors
           "${file} (${layer}) includes ${name} (${target}), which is not below it in the layers")
    endif()
  endforeach()
endforeach()

# The hosts, the tool, the examples and the host test, use only the public headers and their
# own: the storage's internals stay out of them.
set(host_files)
foreach(folder tools/arbel examples tests/host)
  file(GLOB files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND host_files ${files})
endforeach()
foreach(file IN LISTS host_files)
  get_filename_component(folder ${file} DIRECTORY)
  quoted_includes(${file} direct)
  foreach(name IN LISTS direct)
    if(name MATCHES "^arbel/")
      if(NOT EXISTS ${include_dir}/${name})
        list(APPEND errors "${file} (a host) includes ${name}, which is no public header")
      endif()
    elseif(name MATCHES "/" OR NOT EXISTS ${folder}/${name})
      list(APPEND errors "${file} (a host) includes ${name}, neither a public header nor its own")
    endif()
  endforeach()
endforeach()

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "include directions:\n  ${text}")
endif()
list(LENGTH headers count)
list(LENGTH layered_files layered_count)
list(LENGTH host_files host_count)
message(STATUS "${count} public headers without a cycle; "
               "${layered_count} files of include/ and src/ include only their layer and those "
               "below it; ${host_count} files of the tool, the examples and the host test include only "
               "public headers and their own")
