# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Two builds of one commit are the same bytes: quarre-setup.exe built again
# in a tree of its own (another path, a later time) is the mingw build's
# .exe, and the ZIPs that cpack makes of the two in different time zones are
# one ZIP. Builds only the program, on QUARRE_JOBS jobs.
#   cmake -DSOURCE=<source> -DBUILD=<mingw build> -DGENERATOR=<its generator>
#         -DBUILD_TYPE=<its build type> -DTOOLCHAIN=<its tool chain file> -P reproducible_test.cmake
cmake_minimum_required(VERSION 3.25)
set(work ${BUILD}/reproducible-test)
set(second ${work}/build)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
if(DEFINED ENV{QUARRE_JOBS})
  set(jobs $ENV{QUARRE_JOBS})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${second} -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
                        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DBUILD_TESTING=OFF
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the second build failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${second} --target quarre-setup -j ${jobs}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the second build failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD}/quarre-setup.exe ${second}/quarre-setup.exe
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the two builds' quarre-setup.exe differ")
endif()

# Each ZIP in a time zone of its own, at its own time, with the commit's time
# as SOURCE_DATE_EPOCH by default.
set(zips)
set(trees ${BUILD} ${second})
set(zones UTC0 JST-9)
foreach(tree zone IN ZIP_LISTS trees zones)
  set(out ${work}/zip-${zone})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH TZ=${zone} cpack -G ZIP -B ${out}
                          --config ${tree}/CPackConfig.cmake RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed in ${tree}: ${status}")
  endif()
  file(GLOB zip ${out}/quarre-setup-*-win64.zip)
  list(APPEND zips ${zip})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${zips} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the two ZIPs differ: ${zips}")
endif()
file(REMOVE_RECURSE ${second})
message(STATUS "the same bytes: ${zips}")
