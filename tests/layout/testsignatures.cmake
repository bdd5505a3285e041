# Fails on a test literal that spells a function's signature as the logger writes it ("void
# Foo::bar(" and the like): a rename breaks such a test while a wrong behaviour with the right text
# passes it. Assert on states, kinds and signals, and where a text is the contract match its fixed
# phrase (LogCapture::texts() gives a message without the function that logged it).
#   cmake -DKOV_SOURCE_DIR=<source folder> -P testsignatures.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/tests/*.h ${KOV_SOURCE_DIR}/tests/*.cpp)
# Within a literal: a return type, a qualified name and its opening parenthesis.
kov_find_lines(found "\"[^\"]*[A-Za-z0-9_>*&] +[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)+\\(" ${files})

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "test literals that spell a function signature (assert behaviour, or a fixed "
    "phrase of the message):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: no test literal spells a function signature")
