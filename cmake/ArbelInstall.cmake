# Installation rules are completed by the packaging work; for now only the libraries and headers.
install(DIRECTORY include/arbel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
