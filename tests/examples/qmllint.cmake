# Runs qmllint on an installed QML file with the installed modules on its import path; any finding
# fails the test.
include(${KOV_HOST_PROJECT_SCRIPT})
# Qt 6's qmllint checks every name and member against the modules' type information. Qt 5.15's
# checks the syntax; asked for unqualified access (--check-unqualified) it cannot follow a member
# of any value held as var (such as a result map), so it is not asked.
set(options)
execute_process(COMMAND ${KOV_QMLLINT} ${options} -I ${KOV_PREFIX}/${KOV_QML_DIR} ${KOV_PREFIX}/${KOV_FILE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "qmllint reported on ${KOV_FILE}: ${rc}")
endif()
