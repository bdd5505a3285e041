# Fails on a logging category of the libraries made without a lowest level: such a category prints
# its debug lines on every correct run of a host. Each is made with QtInfoMsg, so that debug lines
# come only when QT_LOGGING_RULES asks for them ("kov.speech.debug=true").
#   cmake -DKOV_SOURCE_DIR=<source folder> -P quietlogging.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/*.h ${KOV_SOURCE_DIR}/src/*.cpp ${KOV_SOURCE_DIR}/src/*.in
  ${KOV_SOURCE_DIR}/platform/*.h ${KOV_SOURCE_DIR}/platform/*.cpp
  ${KOV_SOURCE_DIR}/siblings/*.h ${KOV_SOURCE_DIR}/siblings/*.cpp
  ${KOV_SOURCE_DIR}/demohost/*.h ${KOV_SOURCE_DIR}/demohost/*.cpp
  ${KOV_SOURCE_DIR}/examples/*.h ${KOV_SOURCE_DIR}/examples/*.cpp)
# A category's name as the last argument: QLoggingCategory("kov.speech"), Q_LOGGING_CATEGORY(lc, "kov.ipc").
kov_find_lines(found "\"kov(\\.[a-z]+)+\"[ ]*\\)" ${files})
# Comments name the categories too.
list(FILTER found EXCLUDE REGEX "^[^:]+: (//|\\*|/\\*)")

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "logging categories made with their debug lines on (pass QtInfoMsg after the name):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: every category starts with its debug lines off")
