# Run by CTest with -P, in one of three steps (STEP), on the Debian packages of the source tree:
#   build    copies the source tree into WORK_DIR and builds the packages there with
#            dpkg-buildpackage, as Debian builds them (debian/);
#   lintian  checks the packages built with lintian: no error, no warning;
#   consumer installs them into a scratch root with its own dpkg database, runs the tool from
#            there, builds the examples against it with find_package(ArbelDoc), a project with
#            find_package(arbeldoc) and a program with pkg-config, runs them, and removes the
#            packages again, leaving nothing behind.
# A step that cannot run on this machine says why in a line that begins with "SKIPPED:" (CTest
# takes the test as skipped). Any failure ends the script with FATAL_ERROR.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptHelpers.cmake)

set(packages libarbeldoc1 libarbeldoc-dev arbel)
set(source ${WORK_DIR}/src)

# Ends the script, the step skipped for the reason given.
macro(skip why)
  message("SKIPPED: ${why}")
  return()
endmacro()

# The package files of the last build, by name; none when the build step did not make them.
function(find_packages out)
  set(files "")
  foreach(package ${packages})
    file(GLOB file ${WORK_DIR}/${package}_${VERSION}_*.deb)
    if(NOT file)
      message("SKIPPED: no ${package} package was built (see the test DebianPackagesBuild)")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(APPEND files ${file})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "build")
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${source})
  # Everything but build folders and the repository: what a checkout holds.
  file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/* ${SOURCE_DIR}/.[!.]*)
  foreach(entry ${entries})
    if(NOT entry MATCHES "^(build.*|obj-.*|\\.git)$")
      file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${source})
    endif()
  endforeach()
  execute_process(COMMAND dpkg-checkbuilddeps WORKING_DIRECTORY ${source}
                  RESULT_VARIABLE missing ERROR_VARIABLE why)
  if(NOT missing EQUAL 0)
    skip("the packages' build dependencies are missing (scripts/bootstrap installs them): ${why}")
  endif()
  set(ENV{DEB_BUILD_OPTIONS} parallel=8)
  execute_process(COMMAND dpkg-buildpackage -us -uc -b WORKING_DIRECTORY ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildpackage failed (${status}):\n${out}\n${err}")
  endif()
  find_packages(built)
  list(GET built 0 library)
  list(GET built 2 tool)
  # Programs built against the library accept any 1.x; ldconfig runs by trigger.
  run(COMMAND dpkg-deb --info ${library} shlibs OUTPUT_VARIABLE shlibs)
  expect_match("${shlibs}" "^libArbelDoc 1 libarbeldoc1 \\(>= 1\\.0\\)\nlibarbelrtl 1 libarbeldoc1 \\(>= 1\\.0\\)\n"
               "the shlibs of libarbeldoc1")
  run(COMMAND dpkg-deb --info ${library} triggers OUTPUT_VARIABLE triggers)
  expect_match("${triggers}" "activate-noawait ldconfig\n" "the triggers of libarbeldoc1")
  run(COMMAND dpkg-deb --field ${tool} Depends OUTPUT_VARIABLE depends)
  expect_match("${depends}" "^libarbeldoc1 \\(>= 1\\.0\\)" "what arbel depends on")
  foreach(package ${packages})
    file(GLOB debug ${WORK_DIR}/${package}-dbgsym_${VERSION}_*.deb)
    if(package STREQUAL "libarbeldoc1" OR package STREQUAL "arbel")
      if(NOT debug)
        message(FATAL_ERROR "no ${package}-dbgsym package: the debug information is not detached")
      endif()
    endif()
  endforeach()
  return()
endif()

if(STEP STREQUAL "lintian")
  find_program(LINTIAN lintian)
  if(NOT LINTIAN)
    skip("lintian is not installed (scripts/bootstrap installs it); the packages were not checked")
  endif()
  file(GLOB changes ${WORK_DIR}/arbeldoc_${VERSION}_*.changes)
  if(NOT changes)
    skip("no packages were built (see the test DebianPackagesBuild)")
  endif()
  execute_process(COMMAND ${LINTIAN} --fail-on warning ${changes}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian found errors or warnings (${status}):\n${out}\n${err}")
  endif()
  return()
endif()

if(NOT STEP STREQUAL "consumer")
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()

find_packages(files)
if(NOT files)
  return()
endif()
run(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE triplet)
string(STRIP "${triplet}" triplet)
set(root ${WORK_DIR}/root)
set(libdir ${root}/usr/lib/${triplet})
file(REMOVE_RECURSE ${root} ${WORK_DIR}/consumer)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/updates ${root}/var/lib/dpkg/info)
file(TOUCH ${root}/var/lib/dpkg/status)
# The root holds no system, so dependencies on it are not checked and triggers (ldconfig) not
# run; the packages have no maintainer scripts.
set(dpkg dpkg --root=${root} --force-not-root --force-depends --log=/dev/null --no-triggers)

# 1. Installed into the scratch root, registered there, each file where Debian puts it.
run(COMMAND ${dpkg} --install ${files})
foreach(package ${packages})
  run(COMMAND dpkg --root=${root} --status ${package} OUTPUT_VARIABLE status)
  expect_match("${status}" "Status: install ok installed\n" "dpkg --status ${package}")
endforeach()
foreach(installed
    ${libdir}/libArbelDoc.so.${VERSION} ${libdir}/libarbelrtl.so.${VERSION}
    ${libdir}/libArbelDoc.so ${libdir}/pkgconfig/arbeldoc.pc
    ${libdir}/cmake/ArbelDoc/ArbelDocConfig.cmake ${libdir}/cmake/ArbelDoc/arbeldoc-config.cmake
    ${root}/usr/include/arbel/Arbel.h ${root}/usr/bin/arbel ${root}/usr/share/man/man1/arbel.1.gz
    ${root}/usr/share/bash-completion/completions/arbel
    ${root}/usr/share/doc/libarbeldoc1/copyright ${root}/usr/share/doc/arbel/changelog.gz)
  if(NOT EXISTS ${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# 2. The tool runs with the libraries of the root (no run path: the system's folder is
# searched, and the root's is named for it here).
set(withLibraries ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir})
run(COMMAND ${withLibraries} ${root}/usr/bin/arbel --version OUTPUT_VARIABLE version)
expect_match("${version}" "^arbel ${VERSION}\n$" "arbel --version from the package")
set(settings ${WORK_DIR}/consumer/settings.xml)
file(MAKE_DIRECTORY ${WORK_DIR}/consumer)
run(COMMAND ${withLibraries} ${root}/usr/bin/arbel ${settings} set \\Package\\Name arbeldoc)
run(COMMAND ${withLibraries} ${root}/usr/bin/arbel ${settings} get \\Package\\Name
    OUTPUT_VARIABLE name)
expect_match("${name}" "^arbeldoc\n$" "arbel get from the package")

# 3. examples/ with find_package(ArbelDoc), and a project that spells the package arbeldoc; both
# found in the root only, their programs run with the root's libraries.
set(consumer ${WORK_DIR}/consumer)
file(WRITE ${consumer}/lowercase/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(Lowercase LANGUAGES CXX)\n"
     "find_package(arbeldoc 1.0 REQUIRED)\n"
     "add_executable(arbel-settings-example ${source}/examples/settings.cpp)\n"
     "target_link_libraries(arbel-settings-example PRIVATE ArbelDoc::ArbelDoc)\n")
foreach(project ${source}/examples ${consumer}/lowercase)
  get_filename_component(name ${project} NAME)
  set(binary ${consumer}/build-${name})
  run(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${binary} -G ${GENERATOR}
              -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${root}/usr
              -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF)
  file(STRINGS ${binary}/CMakeCache.txt found REGEX "^(ArbelDoc|arbeldoc)_DIR:")
  expect_match("${found}" "=${libdir}/cmake/ArbelDoc$" "the package ${name} found")
  run(COMMAND ${CMAKE_COMMAND} --build ${binary})
  run(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
              ${binary}/arbel-settings-example ${consumer}/${name}.xml OUTPUT_VARIABLE runs)
  expect_match("${runs}" "runs: 1\n" "the program built by ${name}")
endforeach()

# 4. A program built with the flags pkg-config gives, from the root's arbeldoc.pc alone. The
# file names the system's folders (/usr), which pkg-config finds in the root as its sysroot.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_LIBDIR} ${libdir}/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
  set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
  set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
  file(READ ${libdir}/pkgconfig/arbeldoc.pc pc)
  expect_match("${pc}" "^prefix=/usr\n" "the prefix of the packages' arbeldoc.pc")
  run(COMMAND ${PKG_CONFIG} --cflags arbeldoc OUTPUT_VARIABLE flags)
  expect_match("${flags}" "-I${root}/usr/include" "pkg-config --cflags")
  build_and_run_by_pkg_config(${PKG_CONFIG} ${source}/examples ${libdir} ${consumer}/by-pkg-config
                              "")
else()
  message(STATUS "pkg-config not found: arbeldoc.pc was installed but not tried")
endif()

# 5. Removed again: nothing of the packages stays in the root.
run(COMMAND ${dpkg} --remove ${packages})
file(GLOB_RECURSE left LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
list(FILTER left EXCLUDE REGEX "^var/lib/dpkg/")
if(left)
  message(FATAL_ERROR "left in the root after the packages were removed: ${left}")
endif()
file(REMOVE_RECURSE ${root} ${consumer})
