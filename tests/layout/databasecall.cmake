# Fails on a second per-call prologue in the context database: every public call of the database
# object opens through ContextDatabasePrivate::call() (its failure record, its gate, its report),
# defined beside the public calls in contextdatabase.cpp, so no other source of the library begins
# a failure record, makes a gate or reports a call, and that file does each only in the wrapper
# and in the start-up's report.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P databasecall.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
set(folder src/contextdatabase)
set(wrapper ${folder}/contextdatabase.cpp)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/${folder}/*.h ${KOV_SOURCE_DIR}/${folder}/*.cpp)
list(LENGTH files count)
if(count EQUAL 0 OR NOT EXISTS ${KOV_SOURCE_DIR}/${wrapper})
  message(FATAL_ERROR "no database sources, or no ${wrapper}, below ${KOV_SOURCE_DIR}")
endif()
list(REMOVE_ITEM files ${wrapper})
# A call's opening lines: a failure record begun, a gate made (by any name), a call reported.
set(begin "CallFailure::begin[ ]*\\([ ]*\\)[ ]*[;,)]")
set(gate "CallGate[ ]+[A-Za-z_][A-Za-z0-9_]*[ ]*[({]")
set(report "(->|\\.|^[ ]*)report[ ]*\\(")
kov_find_lines(found "${begin}|${gate}|${report}" ${files})
# The wrapper holds each once.
kov_find_lines(opening "${begin}" ${wrapper})
kov_find_lines(gates "${gate}" ${wrapper})
kov_find_lines(reports "${report}" ${wrapper})
list(LENGTH opening openings)
list(LENGTH gates gateCount)
list(LENGTH reports reportCount)
if(NOT openings EQUAL 2 OR NOT gateCount EQUAL 1 OR NOT reportCount EQUAL 2)
  list(APPEND found "${wrapper}: ${openings} failure records begun, ${reportCount} reports (the call's and the "
    "start-up's expected), ${gateCount} gates made (one expected)")
endif()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "A per-call prologue outside ContextDatabasePrivate::call() (pass the call's "
    "body to call() instead):\n  ${text}")
endif()
message(STATUS "${count} database sources checked: every call opens through one wrapper")
