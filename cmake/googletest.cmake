# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# GoogleTest for the test programs of the directory that includes this: the
# build machine's own, or in a cross build one built once from its source for
# the target's compiler (Debian: googletest). Either way GTest::gtest,
# GTest::gtest_main and the GoogleTest module, and QUARRE_GTEST_FOUND says
# whether they are there: a plain build on a machine without GoogleTest
# builds the program and leaves out the tests that need it.
include(${CMAKE_CURRENT_LIST_DIR}/test-tools.cmake)
if(NOT CMAKE_CROSSCOMPILING)
  # Its imported targets are seen only in the directory that finds them.
  find_package(GTest)
  set(QUARRE_GTEST_FOUND ${GTest_FOUND})
  set(QUARRE_GTEST_PACKAGE libgtest-dev)
else()
  set(QUARRE_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's source, for a cross build")
  if(NOT TARGET gtest AND EXISTS ${QUARRE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${QUARRE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its code is not ours: its warnings are neither shown nor errors here.
    set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)
    set_property(TARGET gtest gtest_main PROPERTY COMPILE_WARNING_AS_ERROR OFF)
  endif()
  if(TARGET gtest)
    set(QUARRE_GTEST_FOUND TRUE)
  else()
    set(QUARRE_GTEST_FOUND FALSE)
  endif()
  set(QUARRE_GTEST_PACKAGE googletest)
endif()
if(QUARRE_GTEST_FOUND)
  include(GoogleTest)
endif()
