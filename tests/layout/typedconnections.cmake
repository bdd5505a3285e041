# Fails on a connection or transition named by a SIGNAL()/SLOT() string: such a name is checked
# only at run time, and a typo or a changed signature fails silently. Use the functor forms.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P typedconnections.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/*.h ${KOV_SOURCE_DIR}/src/*.cpp ${KOV_SOURCE_DIR}/src/*.in
  ${KOV_SOURCE_DIR}/platform/*.h ${KOV_SOURCE_DIR}/platform/*.cpp
  ${KOV_SOURCE_DIR}/siblings/*.h ${KOV_SOURCE_DIR}/siblings/*.cpp
  ${KOV_SOURCE_DIR}/demohost/*.h ${KOV_SOURCE_DIR}/demohost/*.cpp)
kov_find_lines(found "(^|[^A-Za-z0-9_])(SIGNAL|SLOT)[ ]*\\(" ${files})

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "signals or slots named by SIGNAL()/SLOT() strings (connect by functor):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: every connection is typed")
