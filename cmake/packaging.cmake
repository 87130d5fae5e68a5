# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The Debian package: `cpack -G DEB` in a build directory makes
# quarre-setup_<version>_<arch>.deb from what `cmake --install` installs.

set(CPACK_PACKAGE_NAME quarre-setup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quarre-setup maintainers")
set(CPACK_PACKAGE_CONTACT "quarre-setup maintainers <maintainers@quarre-setup.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set-up utility of the Modem Quarrendel game")
# The summary becomes the first line of the package's description, this the rest.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "In an 80x25 terminal it draws a title panel and asks nine questions:"
  "colour, serial port, line speed, parity, data bits, stop bits, modem"
  "initialisation string, tone or pulse dialling and the player's first name."
  "The answers are written to QUARRE.CFG in the current directory, where the"
  "game reads them.")
set(CPACK_GENERATOR DEB)
# Debian's own programs live under /usr, whatever prefix a plain install uses.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A cross build packages for the machine it builds for, in Debian's name of
# it (arm64 for aarch64-linux-gnu); a native build for this machine, as cpack
# finds by itself.
if(CMAKE_CROSSCOMPILING AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  find_program(QUARRE_DPKG_ARCHITECTURE dpkg-architecture)
  if(QUARRE_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND ${QUARRE_DPKG_ARCHITECTURE} -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE QUARRE_DPKG_ARCHITECTURE_STATUS ERROR_QUIET)
  endif()
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE OR QUARRE_DPKG_ARCHITECTURE_STATUS)
    message(WARNING "Debian's name of ${CMAKE_SYSTEM_PROCESSOR} is not known: "
                    "give -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=... for its package")
    unset(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  endif()
endif()
# The libraries and their least versions come from the binary: read by
# dpkg-shlibdeps (dpkg-dev) in a native build, from its symbol versions in a
# cross build (cmake/deb-depends.cmake: the target's libraries are Debian's
# cross packages there, which dpkg-shlibdeps would name). A static program
# needs no library at all.
find_program(QUARRE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUARRE_STATIC AND NOT QUARRE_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
elseif(CMAKE_CROSSCOMPILING)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/deb-depends.cmake)
  set(CPACK_QUARRE_PROGRAM ${CMAKE_BINARY_DIR}/quarre-setup)
  if(CMAKE_READELF)
    set(CPACK_QUARRE_READELF ${CMAKE_READELF})
  else()
    set(CPACK_QUARRE_READELF readelf)
  endif()
  set(CPACK_QUARRE_COMPILER_VERSION ${CMAKE_CXX_COMPILER_VERSION})
elseif(QUARRE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(WARNING "dpkg-shlibdeps (dpkg-dev) is missing: the .deb's Depends name no versions")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
