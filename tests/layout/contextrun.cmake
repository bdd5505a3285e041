# Fails when the context library keeps per-thread hidden state: a strategy gets what its analysis
# needs from the run object its manager passes it, never from a thread_local.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P contextrun.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/context/*.h ${KOV_SOURCE_DIR}/src/context/*.cpp)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found below ${KOV_SOURCE_DIR}/src/context")
endif()
kov_find_lines(found "(^|[^A-Za-z_])thread_local([^A-Za-z_]|$)" ${files})
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "thread_local state in the context library:\n  ${text}")
endif()
message(STATUS "${count} context sources hold no thread_local")
