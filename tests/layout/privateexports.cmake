# Fails when a header that is never installed (a private header) declares something with its
# library's <LIB>_EXPORT: what only the project's own test programs reach is marked
# <LIB>_AUTOTEST_EXPORT, which a build without them leaves empty, so that a release library
# exports no more than its installed headers declare. No library of the project uses another's
# private classes; one that must would export them through a function of its public headers.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P privateexports.cmake
cmake_minimum_required(VERSION 3.16)
file(GLOB_RECURSE headers RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/*.h ${KOV_SOURCE_DIR}/platform/*.h ${KOV_SOURCE_DIR}/siblings/*.h)
list(FILTER headers INCLUDE REGEX "(_p\\.h$|/private/)")
list(LENGTH headers count)
if(count EQUAL 0)
  message(FATAL_ERROR "no private headers found below ${KOV_SOURCE_DIR}")
endif()
set(exported)
foreach(header ${headers})
  file(STRINGS ${KOV_SOURCE_DIR}/${header} lines REGEX "_EXPORT")
  foreach(line ${lines})
    string(REGEX REPLACE "[A-Z]+_AUTOTEST_EXPORT" "" rest "${line}")
    if(rest MATCHES "[A-Z]+_EXPORT([^A-Z_]|$)")
      list(APPEND exported "${header}: ${line}")
    endif()
  endforeach()
endforeach()
if(exported)
  list(JOIN exported "\n  " text)
  message(FATAL_ERROR "private headers export their declarations in every build "
    "(use <LIB>_AUTOTEST_EXPORT):\n  ${text}")
endif()
message(STATUS "${count} private headers checked")
