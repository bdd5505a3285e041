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

# The singleton registry's locks live as long as the process, and threads may still wait for them
# while it exits. A Qt lock keeps the state of a contended wait in a pool that Qt frees at exit, so
# the registry and its class template lock with the standard locks, whose state is all in themselves.
set(registry src/core/kovglobalinstance.h src/core/kovglobalinstance.cpp)
kov_find_lines(qtlocks "^[^#/]*(QMutex|QReadWriteLock|QWaitCondition|QReadLocker|QWriteLocker|QSemaphore)" ${registry})
if(qtlocks)
  list(JOIN qtlocks "\n  " text)
  message(FATAL_ERROR "the singleton registry locks with Qt's locks (use std::mutex, std::shared_mutex):\n  ${text}")
endif()
message(STATUS "the singleton registry locks with the standard locks")
