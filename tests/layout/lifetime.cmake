# Fails when a library or stand-in keeps a process-wide object in a global that the exit destroys:
# such objects live in Kov::NeverDestroyed, which a thread still running at exit can rely on.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P lifetime.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/*.h ${KOV_SOURCE_DIR}/src/*.cpp
  ${KOV_SOURCE_DIR}/platform/*.h ${KOV_SOURCE_DIR}/platform/*.cpp
  ${KOV_SOURCE_DIR}/siblings/*.h ${KOV_SOURCE_DIR}/siblings/*.cpp)
kov_find_lines(found "Q_GLOBAL_STATIC|Q_APPLICATION_STATIC" ${files})
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "process-wide objects destroyed at exit (use Kov::NeverDestroyed):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: no process-wide object is destroyed at exit")
