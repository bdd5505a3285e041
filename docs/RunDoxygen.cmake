# Runs Doxygen and fails when it printed any warning, so that an undocumented public entity, an
# unknown command or a broken reference stops the build.
# Usage: cmake -DDOXYGEN=<doxygen> -DDOXYFILE=<Doxyfile> -DWARN_LOG=<file> -P RunDoxygen.cmake
file(REMOVE "${WARN_LOG}")
execute_process(COMMAND "${DOXYGEN}" "${DOXYFILE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Doxygen failed (${result})")
endif()
set(warnings "")
if(EXISTS "${WARN_LOG}")
  file(READ "${WARN_LOG}" warnings)
  string(STRIP "${warnings}" warnings)
endif()
if(NOT warnings STREQUAL "")
  # Doxygen reports some warnings once per output it writes: each is shown and counted once.
  string(REPLACE ";" "\\;" warnings "${warnings}")
  string(REPLACE "\n" ";" lines "${warnings}")
  list(REMOVE_DUPLICATES lines)
  string(REPLACE ";" "\n" warnings "${lines}")
  message("${warnings}")
  list(FILTER lines INCLUDE REGEX "warning:")
  list(LENGTH lines count)
  message(FATAL_ERROR "API reference: ${count} Doxygen warning(s), see above (also in ${WARN_LOG})")
endif()
