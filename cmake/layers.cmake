# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The layers' public headers are reached through an include root of each
# layer's own in the build tree, never through the root of the source tree:
# a target sees the headers of the layers it links, and no others. So a
# dialogue file that includes a back end's header does not compile.
#
# quarre_layer_headers(TARGET DIRECTORY) gives TARGET the root
# layers/TARGET/, which holds, for each header DIRECTORY/NAME.h of the source
# tree, a header of the same path that includes it: include lines stay
# "DIRECTORY/NAME.h" and diagnostics name the header itself. A library
# exports its root; an INTERFACE library (the seam) is nothing else.
function(quarre_layer_headers target directory)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${directory}/*.h)
  # A header moved or removed takes its stand-in with it.
  file(GLOB_RECURSE stale RELATIVE ${root} ${root}/*.h)
  if(headers)
    list(REMOVE_ITEM stale ${headers})
  endif()
  foreach(header IN LISTS stale)
    file(REMOVE ${root}/${header})
  endforeach()
  # Written only when it changes, so that configuring again rebuilds nothing.
  foreach(header IN LISTS headers)
    file(CONFIGURE OUTPUT ${root}/${header} CONTENT "#pragma once\n#include \"${PROJECT_SOURCE_DIR}/${header}\"\n"
         @ONLY)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
