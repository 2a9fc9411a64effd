# Run by CTest with -P: installs the build into WORK_DIR/prefix, checks what was installed, builds
# examples/ against it as an outside project, runs the programs and the installed tool, builds
# one example by pkg-config when pkg-config is there, and checks that the version file refuses
# another major version. Any failure ends the script with FATAL_ERROR.
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)
set(outside ${WORK_DIR}/outside)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/ScriptHelpers.cmake)

# 1. Install.
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${BUILD_TYPE})

string(REGEX MATCH "^[0-9]+" major ${VERSION})
foreach(installed
    ${LIBDIR}/libArbelDoc.so.${VERSION} ${LIBDIR}/libArbelDoc.so.${major} ${LIBDIR}/libArbelDoc.so
    ${LIBDIR}/libarbelrtl.so.${VERSION} ${LIBDIR}/libarbelrtl.so.${major} ${LIBDIR}/libarbelrtl.so
    ${INCLUDEDIR}/arbel/Arbel.h ${INCLUDEDIR}/arbel/Settings.h ${INCLUDEDIR}/arbel/rtl/Classes.h
    ${BINDIR}/arbel
    ${LIBDIR}/cmake/ArbelDoc/ArbelDocConfig.cmake
    ${LIBDIR}/cmake/ArbelDoc/ArbelDocConfigVersion.cmake
    ${LIBDIR}/cmake/ArbelDoc/ArbelDocTargets.cmake
    ${LIBDIR}/cmake/ArbelDoc/arbeldoc-config.cmake
    ${LIBDIR}/cmake/ArbelDoc/arbeldoc-config-version.cmake
    ${LIBDIR}/pkgconfig/arbeldoc.pc
    ${MANDIR}/man1/arbel.1 ${DATADIR}/bash-completion/completions/arbel)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# 2. examples/ as an outside project, against the installed tree only.
run(COMMAND ${CMAKE_COMMAND} -S ${EXAMPLES_DIR} -B ${outside} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix}
            -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
file(STRINGS ${outside}/CMakeCache.txt found REGEX "^ArbelDoc_DIR:")
expect_match("${found}" "=${prefix}/" "the package found")
run(COMMAND ${CMAKE_COMMAND} --build ${outside})

# 3. The programs run, and the installed tool reads what they wrote.
set(settings ${WORK_DIR}/settings.xml)
run(COMMAND ${outside}/arbel-settings-example ${settings} OUTPUT_VARIABLE first)
expect_match("${first}" "runs: 1\n" "arbel-settings-example")
expect_match("${first}" "recent: notes & plans.txt\nrecent: budget.ods\n" "arbel-settings-example")
run(COMMAND ${outside}/arbel-settings-example ${settings} OUTPUT_VARIABLE second)
expect_match("${second}" "runs: 2\n" "arbel-settings-example, run again")
run(COMMAND ${prefix}/${BINDIR}/arbel ${settings} get \\App\\Runs OUTPUT_VARIABLE runs)
expect_match("${runs}" "^2\n$" "the installed arbel tool")
run(COMMAND ${outside}/arbel-demo ${WORK_DIR}/demo.xml OUTPUT_VARIABLE demo)
expect_match("${demo}" "<ArbelDoc>" "arbel-demo")

# 4. pkg-config, when the machine has it.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  run(COMMAND ${PKG_CONFIG} --modversion arbeldoc OUTPUT_VARIABLE version)
  expect_match("${version}" "^${VERSION}\n$" "pkg-config --modversion")
  # The README's command line, whose rpath lets the program find the libraries of the prefix.
  run(COMMAND ${PKG_CONFIG} --variable=libdir arbeldoc OUTPUT_VARIABLE libdir)
  string(STRIP "${libdir}" libdir)
  build_and_run_by_pkg_config(${PKG_CONFIG} ${EXAMPLES_DIR} ${libdir} ${WORK_DIR}/by-pkg-config
                              "${CXX_FLAGS}")
else()
  message(STATUS "pkg-config not found: arbeldoc.pc was installed but not tried")
endif()

# 5. The version file accepts this major version and refuses the next one.
math(EXPR next "${major} + 1")
foreach(wanted ${major} ${next})
  set(project ${WORK_DIR}/wants-${wanted})
  file(WRITE ${project}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(Wants LANGUAGES NONE)\n"
       "find_package(ArbelDoc ${wanted} REQUIRED)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
                          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(wanted EQUAL major AND NOT status EQUAL 0)
    message(FATAL_ERROR "find_package(ArbelDoc ${wanted}) failed against version ${VERSION}")
  elseif(wanted EQUAL next AND status EQUAL 0)
    message(FATAL_ERROR "find_package(ArbelDoc ${wanted}) accepted version ${VERSION}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
