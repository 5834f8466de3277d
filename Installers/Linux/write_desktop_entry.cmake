# Run by `cmake --install`: writes the desktop entry with the full path of the
# installed program, so a prefix whose bin/ is not on PATH starts it too.
set(program "${CMAKE_INSTALL_PREFIX}/bin/norvik-headphones")
# Quoted in the entry's Exec line, where these would need escapes of their own.
if(program MATCHES "[\"`$\\\\%]")
  message(FATAL_ERROR "The install prefix cannot be named in a desktop entry: ${CMAKE_INSTALL_PREFIX}")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/norvik-headphones.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/norvik-headphones.desktop.in" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
