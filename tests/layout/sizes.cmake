# Fails on a source file of more than 700 lines or a function of more than 120: past that a file
# holds more than one job and a function more than one step, and both are cut by job instead.
# A function is counted from its opening brace at the start of a line to its closing one.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P sizes.cmake
cmake_minimum_required(VERSION 3.16)
set(max_file_lines 700)
set(max_function_lines 120)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/*.h ${KOV_SOURCE_DIR}/src/*.cpp ${KOV_SOURCE_DIR}/src/*.c
  ${KOV_SOURCE_DIR}/platform/*.h ${KOV_SOURCE_DIR}/platform/*.cpp ${KOV_SOURCE_DIR}/platform/*.c
  ${KOV_SOURCE_DIR}/siblings/*.h ${KOV_SOURCE_DIR}/siblings/*.cpp ${KOV_SOURCE_DIR}/siblings/*.c
  ${KOV_SOURCE_DIR}/demohost/*.h ${KOV_SOURCE_DIR}/demohost/*.cpp)

# Generated files and tables of data, which are long by nature (none today).
set(exempt)

# TEMPORARY: offenders outside the house's own area, which their owners are cutting; empty, and
# nothing may be added here.
set(temporary)

set(found)
foreach(file ${files})
  if(file IN_LIST exempt)
    continue()
  endif()
  file(READ ${KOV_SOURCE_DIR}/${file} content)
  # One list element per line: list separators and brackets would split or join lines.
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\\" "/" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  list(LENGTH lines count)
  if(content MATCHES "\n$")
    math(EXPR count "${count} - 1") # the empty rest after the last line's end
  endif()
  if(count GREATER max_file_lines)
    list(APPEND found "${file}: ${count} lines")
  endif()
  set(number 0)
  set(open 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL "{")
      set(open ${number})
    elseif(line STREQUAL "}," AND open)
      set(open 0) # the end of a class or table, not a function
    elseif(line STREQUAL "}" AND open)
      math(EXPR length "${number} - ${open} + 2") # with the line that names the function
      if(length GREATER max_function_lines)
        list(APPEND found "${file}: function from line ${open}: ${length} lines")
      endif()
      set(open 0)
    endif()
  endforeach()
endforeach()

set(offenders)
foreach(entry ${found})
  set(allowed FALSE)
  foreach(prefix ${temporary})
    string(FIND "${entry}" "${prefix}" at)
    if(at EQUAL 0)
      set(allowed TRUE)
    endif()
  endforeach()
  if(NOT allowed)
    list(APPEND offenders "${entry}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "files over ${max_file_lines} lines or functions over ${max_function_lines} (cut them by job):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: none over ${max_file_lines} lines, no function over ${max_function_lines}")
