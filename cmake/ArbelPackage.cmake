# `cpack -G DEB` in a build folder makes a Debian package, arbeldoc, of what `cmake --install`
# installs (the libraries, headers, tool, manual page, completion, CMake and pkg-config files),
# under /usr. Its dependencies on the C and C++ run-time libraries are found by dpkg-shlibdeps;
# it declares its two libraries for packages built against it (shlibs), and runs ldconfig
# after installing and removing them.
set(CPACK_PACKAGE_NAME arbeldoc)
set(CPACK_PACKAGE_VENDOR "The ArbelDoc authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "ArbelDoc keeps an application's settings in a tree of named \
keys stored in one XML file. This package holds the libraries libArbelDoc and libarbelrtl, their \
C++20 headers, CMake and pkg-config files, and the arbel command-line tool.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The ArbelDoc authors")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
find_program(ARBEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ARBEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
