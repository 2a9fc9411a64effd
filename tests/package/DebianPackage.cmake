# Run by CTest with -P: `cpack -G DEB` makes the package of the build, which is checked (name,
# version, dependencies, the files it holds) and installed into a scratch root with its own
# dpkg database; the tool runs from there, with the libraries of the package, and reads and
# writes a file. The root holds no shell, so the package is unpacked (every file in place,
# registered with dpkg) without running its maintainer scripts, which only call ldconfig.
# Any failure ends the script with FATAL_ERROR.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptHelpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/updates ${root}/var/lib/dpkg/info)
file(TOUCH ${root}/var/lib/dpkg/status)

# 1. The package.
run(COMMAND ${CPACK_COMMAND} -G DEB -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
            -C ${BUILD_TYPE})
file(GLOB package ${WORK_DIR}/arbeldoc_${VERSION}_*.deb)
if(NOT package)
  message(FATAL_ERROR "cpack made no arbeldoc_${VERSION}_*.deb in ${WORK_DIR}")
endif()
run(COMMAND dpkg-deb --field ${package} Package Version Depends OUTPUT_VARIABLE fields)
expect_match("${fields}" "Package: arbeldoc\n" "the package's name")
expect_match("${fields}" "Version: ${VERSION}\n" "the package's version")
expect_match("${fields}" "Depends: [^\n]*libstdc\\+\\+6" "the package's dependencies")
run(COMMAND dpkg-deb --contents ${package} OUTPUT_VARIABLE contents)
foreach(file
    usr/bin/arbel usr/lib/libArbelDoc.so.${VERSION} usr/lib/libarbelrtl.so.${VERSION}
    usr/include/arbel/Arbel.h usr/include/arbel/Settings.h usr/lib/pkgconfig/arbeldoc.pc
    usr/lib/cmake/ArbelDoc/ArbelDocConfig.cmake usr/share/man/man1/arbel.1
    usr/share/bash-completion/completions/arbel)
  expect_match("${contents}" " \\./${file}\n" "the package's files")
endforeach()

# 2. Installed into the scratch root, registered there.
run(COMMAND dpkg --root=${root} --force-not-root --force-depends --log=/dev/null
            --unpack ${package})
run(COMMAND dpkg --root=${root} --status arbeldoc OUTPUT_VARIABLE status)
expect_match("${status}" "Version: ${VERSION}\n" "dpkg --status in the scratch root")

# 3. The installed tool runs with the installed libraries.
set(arbel ${root}/usr/bin/arbel)
run(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${arbel} --version
    OUTPUT_VARIABLE version)
expect_match("${version}" "^arbel ${VERSION}\n$" "arbel --version from the package")
run(COMMAND ldd ${arbel} OUTPUT_VARIABLE libraries)
expect_match("${libraries}" "libArbelDoc\\.so\\.[0-9]+ => ${root}/usr/" "the libraries arbel loads")
set(settings ${WORK_DIR}/settings.xml)
run(COMMAND ${arbel} ${settings} set \\Package\\Name arbeldoc)
run(COMMAND ${arbel} ${settings} get \\Package\\Name OUTPUT_VARIABLE name)
expect_match("${name}" "^arbeldoc\n$" "arbel get from the package")

file(REMOVE_RECURSE ${WORK_DIR})
