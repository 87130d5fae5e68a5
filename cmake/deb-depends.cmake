# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Read by cpack (CPACK_PROJECT_CONFIG_FILE) for the .deb of a cross build,
# where dpkg-shlibdeps cannot help: the target's libraries are Debian's cross
# packages (libc6-arm64-cross), whose names a package of that machine must
# not depend on. So the Depends field comes from the symbol versions the
# program needs (readelf -V): libc6 at least the highest GLIBC_ version,
# libstdc++6 and libgcc-s1 at least the GCC release that brought the highest
# GLIBCXX_, CXXABI_ or GCC_ version, as Debian's symbols files record it:
# the cross package's where it has one, else the build machine's (the
# versions are, but for a few, the same on every architecture). A version not found there takes the release
# of the compiler that built the program. dpkg would otherwise install the
# package where the program cannot start.
#
# From the build: CPACK_QUARRE_PROGRAM, CPACK_QUARRE_READELF and
# CPACK_QUARRE_COMPILER_VERSION.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_QUARRE_PROGRAM)
  return()
endif()

execute_process(COMMAND ${CPACK_QUARRE_READELF} -V --wide ${CPACK_QUARRE_PROGRAM} OUTPUT_VARIABLE versions
                RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "cannot read the symbol versions of ${CPACK_QUARRE_PROGRAM}")
endif()
string(REGEX MATCH "Version needs section.*" versions "${versions}")

# The highest version of each library the program needs, by Debian's package.
set(library_packages "libc.so.6=libc6" "libm.so.6=libc6" "libstdc++.so.6=libstdc++6" "libgcc_s.so.1=libgcc-s1")
string(REPLACE "\n" ";" lines "${versions}")
set(package "")
set(needed "")
foreach(line IN LISTS lines)
  if(line MATCHES "File: ([^ ]+)")
    set(library ${CMAKE_MATCH_1})
    set(package "")
    foreach(pair IN LISTS library_packages)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 file)
      if(file STREQUAL library)
        list(GET pair 1 package)
      endif()
    endforeach()
    # The dynamic loader (ld-linux-aarch64.so.1, ld64.so.2, ...) is libc6's.
    if(NOT package AND library MATCHES "^ld[-.0-9a-z_]*\\.so")
      set(package libc6)
    endif()
    if(NOT package)
      message(FATAL_ERROR "${CPACK_QUARRE_PROGRAM} needs ${library}, of no package known here")
    endif()
  elseif(package AND line MATCHES "Name: ([A-Z_]+)_([0-9.]+)")
    # Only the library's own versions: i386's libgcc_s names one of glibc's.
    set(prefix ${CMAKE_MATCH_1})
    set(number ${CMAKE_MATCH_2})
    if((package STREQUAL "libc6" AND prefix STREQUAL "GLIBC")
       OR (package STREQUAL "libgcc-s1" AND prefix STREQUAL "GCC")
       OR (package STREQUAL "libstdc++6" AND prefix MATCHES "^(GLIBCXX|CXXABI)$"))
      list(APPEND needed "${package}|${prefix}_${number}|${number}")
    endif()
  endif()
endforeach()

# The Debian version from which PACKAGE has the symbol version NODE: GLIBC_x
# is in libc6 x; the others as the build machine's symbols file says.
function(quarre_debian_version package node number result)
  if(package STREQUAL "libc6")
    set(${result} ${number} PARENT_SCOPE)
    return()
  endif()
  # The cross package's own file where it has one, else the build machine's.
  file(GLOB symbols /var/lib/dpkg/info/${package}-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross.symbols
       /var/lib/dpkg/info/${package}:*.symbols)
  set(found "")
  foreach(file IN LISTS symbols)
    file(STRINGS ${file} entry REGEX "^ ${node}@${node} ")
    if(entry)
      string(REGEX REPLACE "^ [^ ]+ ([^ ]+).*" "\\1" found "${entry}")
      break()
    endif()
  endforeach()
  if(NOT found)
    string(REGEX MATCH "^[0-9]+" found "${CPACK_QUARRE_COMPILER_VERSION}")
  endif()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

set(depends "")
foreach(package libc6 libgcc-s1 libstdc++6)
  set(highest "")
  foreach(entry IN LISTS needed)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 of)
    if(NOT of STREQUAL package)
      continue()
    endif()
    list(GET entry 1 node)
    list(GET entry 2 number)
    quarre_debian_version(${package} ${node} ${number} version)
    if(NOT highest OR version VERSION_GREATER highest)
      set(highest ${version})
    endif()
  endforeach()
  if(highest)
    list(APPEND depends "${package} (>= ${highest})")
  endif()
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
