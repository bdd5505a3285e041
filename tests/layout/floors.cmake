# Fails when a file of one floor includes a header of a higher floor, or its folder's CMake links
# a library of a higher floor, or when a top-level folder outside src/ holds more than one floor. The floors, from the ground up, as docs/conventions.md gives them;
# each entry is "<folder>|<include folders and libraries it owns>". Tests, benchmarks, fuzz
# harnesses and examples stand on top of everything and are not checked.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P floors.cmake
cmake_minimum_required(VERSION 3.16)
set(floors
  "platform/standins|nuanceapi vyq qnxslog fatalerror KovNuanceApi KovVyq KovQnxSlog KovFatalError"
  "src/core|core KovCore"
  "src/speech src/contextdatabase|speech contextdatabase KovSpeech KovContextDatabase"
  "src/ipc src/coding|ipc coding KovIpc KovCoding"
  "siblings|services codingpage KovServices KovCodingPage"
  "src/context|context KovContext"
  "demohost|")

# Which floor owns each include folder and library, and which folders each floor holds.
set(level 0)
foreach(floor ${floors})
  string(REPLACE "|" ";" parts "${floor}")
  list(GET parts 0 folders)
  list(GET parts 1 owned)
  string(REPLACE " " ";" folders_of_${level} "${folders}")
  string(REPLACE " " ";" owned "${owned}")
  foreach(name ${owned})
    set(floor_of_${name} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()
math(EXPR top "${level} - 1")

# Outside src/ (whose libraries are the floors of the middle), each top-level folder holds one
# floor, so that a drawing of the tree never shows a folder standing both below and above src/.
set(tops_seen)
foreach(level RANGE ${top})
  set(tops_here)
  foreach(folder ${folders_of_${level}})
    string(REGEX REPLACE "/.*" "" first "${folder}")
    if(NOT first STREQUAL "src")
      list(APPEND tops_here ${first})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tops_here)
  foreach(first ${tops_here})
    if(first IN_LIST tops_seen)
      message(FATAL_ERROR "${first}/ holds more than one floor: give each floor a top-level folder of its own")
    endif()
    list(APPEND tops_seen ${first})
  endforeach()
endforeach()

set(found)
set(checked 0)
foreach(level RANGE ${top})
  foreach(folder ${folders_of_${level}})
    if(NOT IS_DIRECTORY ${KOV_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "no folder ${KOV_SOURCE_DIR}/${folder}: the floors above no longer match the tree")
    endif()
    file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
      ${KOV_SOURCE_DIR}/${folder}/*.h ${KOV_SOURCE_DIR}/${folder}/*.c ${KOV_SOURCE_DIR}/${folder}/*.cpp
      ${KOV_SOURCE_DIR}/${folder}/CMakeLists.txt)
    foreach(file ${files})
      math(EXPR checked "${checked} + 1")
      if(file MATCHES "CMakeLists\\.txt$")
        file(STRINGS ${KOV_SOURCE_DIR}/${file} lines REGEX "Kov[A-Za-z]+")
        set(pattern "(Kov[A-Za-z]+)")
      else()
        file(STRINGS ${KOV_SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z]+/")
        set(pattern "include[ \t]*[\"<]([A-Za-z]+)/")
      endif()
      foreach(line ${lines})
        if(file MATCHES "CMakeLists\\.txt$")
          string(REGEX REPLACE "#.*" "" line "${line}") # a comment links nothing
        endif()
        string(REGEX MATCHALL "${pattern}" uses "${line}")
        foreach(use ${uses})
          string(REGEX REPLACE "${pattern}" "\\1" name "${use}")
          if(DEFINED floor_of_${name} AND floor_of_${name} GREATER level)
            list(APPEND found "${file}: ${name} (floor ${floor_of_${name}}, above ${level})")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "files that use a floor above their own:\n  ${text}")
endif()
message(STATUS "${checked} files checked on their floors")
