# Fails on a test literal that spells a function's signature as the logger writes it ("void
# Foo::bar(", a constructor's "Foo::Foo(", "void {anonymous}::f(" and the like): a rename breaks
# such a test while a wrong behaviour with the right text passes it. Assert on states, kinds and
# signals, and where a text is the contract match its fixed phrase (LogCapture::texts() gives a
# message without the function that logged it). A call a warning names without a return type
# ("ServiceFactory::registerService() was not called") is a phrase, not a signature.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P testsignatures.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/tests/*.h ${KOV_SOURCE_DIR}/tests/*.cpp)
set(name "[A-Za-z_][A-Za-z0-9_]*")
# Within a literal: a return type, a qualified name (or an anonymous namespace as either compiler
# writes it) and its opening parenthesis.
kov_find_lines(found
  "\"[^\"]*[A-Za-z0-9_>*&] +(${name}|\\(anonymous namespace\\)|\\{anonymous\\})(::[A-Za-z_~][A-Za-z0-9_]*)+\\("
  ${files})
# Within a literal: a constructor or destructor, which the logger writes without a return type.
kov_find_lines(candidates "\"[^\"]*${name}::~?${name}\\(" ${files})
foreach(candidate ${candidates})
  string(REGEX MATCHALL "${name}::~?${name}\\(" calls "${candidate}")
  foreach(call ${calls})
    string(REGEX MATCH "^(${name})::~?(${name})\\($" parts "${call}")
    if(CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
      list(APPEND found "${candidate}")
      break()
    endif()
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "test literals that spell a function signature (assert behaviour, or a fixed "
    "phrase of the message):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: no test literal spells a function signature")
