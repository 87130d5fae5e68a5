# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The ZIP that `cpack -G ZIP` makes: quarre-setup.exe, needing nothing but
# KERNEL32 and msvcrt, with its version resource and manifest, and its README
# and licence as Windows text files.
#   cmake -DBUILD=<mingw build> -DOBJDUMP=<objdump of the tool chain>
#         -DWINDRES=<windres of the tool chain> -DVERSION=<the project's> -P package_test.cmake
cmake_minimum_required(VERSION 3.25)
set(work ${BUILD}/package-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND cpack -G ZIP -B ${work} --config ${BUILD}/CPackConfig.cmake
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${status}")
endif()
file(GLOB zip ${work}/quarre-setup-*-win64.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing)
string(REPLACE "\n" ";" names "${listing}")
list(FILTER names EXCLUDE REGEX "^$")
list(TRANSFORM names REPLACE "^[^/]*/" "")
list(SORT names)
if(NOT names STREQUAL "LICENSE.txt;README.txt;quarre-setup.exe")
  message(FATAL_ERROR "the ZIP holds ${names}")
endif()

file(MAKE_DIRECTORY ${work}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${work}/unpacked)
file(GLOB folder ${work}/unpacked/*)
foreach(text README.txt LICENSE.txt)
  # In bytes: file(READ) as text drops the CRs.
  file(READ ${folder}/${text} hex HEX)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(feeds 0)
  set(ends 0)
  set(previous "")
  foreach(byte IN LISTS bytes)
    if(byte STREQUAL "0a")
      math(EXPR feeds "${feeds} + 1")
      if(previous STREQUAL "0d")
        math(EXPR ends "${ends} + 1")
      endif()
    endif()
    set(previous ${byte})
  endforeach()
  if(feeds EQUAL 0 OR NOT feeds EQUAL ends)
    message(FATAL_ERROR "${text}: ${ends} of its ${feeds} lines end with CR LF")
  endif()
endforeach()
execute_process(COMMAND ${OBJDUMP} -p ${folder}/quarre-setup.exe OUTPUT_VARIABLE headers)
string(REGEX MATCHALL "DLL Name: [^\n]*" libraries "${headers}")
list(SORT libraries)
if(NOT libraries STREQUAL "DLL Name: KERNEL32.dll;DLL Name: msvcrt.dll")
  message(FATAL_ERROR "quarre-setup.exe needs ${libraries}")
endif()
# What Windows reads from it: the version resource and the manifest.
execute_process(COMMAND ${WINDRES} -i ${folder}/quarre-setup.exe -O rc OUTPUT_VARIABLE resources
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres cannot read the resources of quarre-setup.exe: ${status}")
endif()
string(REGEX MATCHALL "[0-9]+" parts "${VERSION}")
list(APPEND parts 0 0 0)
list(SUBLIST parts 0 3 parts)
list(JOIN parts ", " numbers)
foreach(
  wanted IN
  ITEMS "FILEVERSION ${numbers}, 0"
        "PRODUCTVERSION ${numbers}, 0"
        [=[VALUE "ProductName", "quarre-setup"]=]
        [=[VALUE "FileDescription", "set-up utility of the Modem Quarrendel game"]=]
        "VALUE \"FileVersion\", \"${VERSION}\""
        "VALUE \"ProductVersion\", \"${VERSION}\""
        [=[VALUE "LegalCopyright", "Copyright (c) 2026 the quarre-setup authors"]=]
        [=[VALUE "OriginalFilename", "quarre-setup.exe"]=]
        [=[1 24 /* RT_MANIFEST */]=]
        [=[<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>]=]
        [=[<supportedOS Id=""{35138b9a-5d96-4fbd-8e2d-a2440225f93a}""/>]=]
        [=[<ws2:longPathAware>true</ws2:longPathAware>]=]
        [=[<requestedExecutionLevel level=""asInvoker""]=])
  string(FIND "${resources}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "quarre-setup.exe's resources lack ${wanted}:\n${resources}")
  endif()
endforeach()
message(STATUS "the ZIP holds ${names}")
