# Installation: both shared libraries (with VERSION and SOVERSION), the public headers, the arbel
# tool with its manual page and bash completion, a CMake package (ArbelDocConfig.cmake, its
# version file and the imported targets ArbelDoc::ArbelDoc and ArbelDoc::rtl, also named
# arbel::ArbelDoc and arbel::rtl), a pkg-config file and the licence. debian/ packages the same.
include(CMakePackageConfigHelpers)

set(ARBEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ArbelDoc)

# The public headers are C++20; hosts that link the libraries compile them as such.
set_property(TARGET arbelrtl APPEND PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_20)

# Installed binaries find the libraries next to them (libArbelDoc.so needs libarbelrtl.so) or in
# the library folder beside the tool's, wherever the prefix is.
file(RELATIVE_PATH ARBEL_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(arbelrtl ArbelDoc PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS arbelrtl ArbelDoc EXPORT ArbelDocTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/arbel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET arbel)
  set_target_properties(arbel PROPERTIES INSTALL_RPATH "$ORIGIN/${ARBEL_BIN_TO_LIB}")
  install(TARGETS arbel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/arbel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/arbel/arbel-completion.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME arbel)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT ArbelDocTargets
  NAMESPACE arbel::
  FILE ArbelDocTargets.cmake
  DESTINATION ${ARBEL_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ArbelDocConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ArbelDocConfig.cmake
  INSTALL_DESTINATION ${ARBEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ArbelDocConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
# The package's name in lower case, as pkg-config and the Debian packages spell it, finds the
# same files: find_package(arbeldoc) looks for arbeldoc-config.cmake.
file(WRITE ${PROJECT_BINARY_DIR}/arbeldoc-config.cmake
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/ArbelDocConfig.cmake\")\n")
file(WRITE ${PROJECT_BINARY_DIR}/arbeldoc-config-version.cmake
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/ArbelDocConfigVersion.cmake\")\n")
install(FILES ${PROJECT_BINARY_DIR}/ArbelDocConfig.cmake
              ${PROJECT_BINARY_DIR}/ArbelDocConfigVersion.cmake
              ${PROJECT_BINARY_DIR}/arbeldoc-config.cmake
              ${PROJECT_BINARY_DIR}/arbeldoc-config-version.cmake
        DESTINATION ${ARBEL_INSTALL_CMAKEDIR})

# arbeldoc.pc names its folders relative to its own place (${pcfiledir}), so the installed tree
# may be moved, or installed with `cmake --install --prefix`, and still be found. Installed into
# the system's /usr (as the Debian packages are), it names them as the system's other .pc files
# do, from /usr, so that pkg-config leaves out the folders the compiler searches anyway.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR}
   OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(ARBEL_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(ARBEL_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(ARBEL_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH ARBEL_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" ARBEL_PC_UP "${ARBEL_PC_UP}")
  set(ARBEL_PC_PREFIX "\${pcfiledir}/${ARBEL_PC_UP}")
  set(ARBEL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ARBEL_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/arbeldoc.pc.in ${PROJECT_BINARY_DIR}/arbeldoc.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/arbeldoc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
