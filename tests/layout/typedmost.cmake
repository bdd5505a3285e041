# Fails on a MOST call with untyped values (Q_ARG(), QGenericArgument) outside the framework that
# keeps those forms for hosts: a wrong type there is found only when the message is written, where
# the typed forms are checked by the compiler.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P typedmost.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/*.h ${KOV_SOURCE_DIR}/src/*.cpp
  ${KOV_SOURCE_DIR}/platform/*.h ${KOV_SOURCE_DIR}/platform/*.cpp
  ${KOV_SOURCE_DIR}/siblings/*.h ${KOV_SOURCE_DIR}/siblings/*.cpp
  ${KOV_SOURCE_DIR}/demohost/*.h ${KOV_SOURCE_DIR}/demohost/*.cpp
  ${KOV_SOURCE_DIR}/examples/*.h ${KOV_SOURCE_DIR}/examples/*.cpp
  ${KOV_SOURCE_DIR}/fuzz/*.h ${KOV_SOURCE_DIR}/fuzz/*.cpp
  ${KOV_SOURCE_DIR}/bench/*.h ${KOV_SOURCE_DIR}/bench/*.cpp)
# The framework's own files declare and define the kept forms.
list(FILTER files EXCLUDE REGEX "^src/ipc/most/(private/)?abstractmost[a-z]*(_p)?\\.(h|cpp)$")
set(calls "invokeMostMethod|methodStart|methodAbort|methodStartResult|setMostProperty|methodResult|methodResultAck|methodAccept|methodAcceptAck|methodError|methodErrorAck")
# A call whose values are generic arguments, and the status slot that only takes them.
kov_find_lines(untyped "(^|[^A-Za-z0-9_])(${calls})[ ]*\\(.*(Q_ARG[ ]*\\(|QGenericArgument)" ${files})
kov_find_lines(status "(^|[^A-Za-z0-9_:])notifyMostPropertyChange[ ]*\\(" ${files})
set(found ${untyped} ${status})

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "MOST calls with untyped values (pass the values themselves; notifyMostProperty() "
    "for a status):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: every MOST call is typed")
