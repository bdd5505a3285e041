# Configures and builds the host's usual calls (this folder) against the tests' install
# (tests/install). Nothing is run: compiling and linking is the check.
include(${KOV_HOST_PROJECT_SCRIPT})
file(REMOVE_RECURSE ${KOV_WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${KOV_SOURCE_DIR} -B ${KOV_WORK_DIR} -G ${KOV_GENERATOR}
  ${kov_host_options} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure of the host's calls failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${KOV_WORK_DIR} --parallel 3 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a host's usual calls no longer compile against the installed headers (see above): ${rc}")
endif()
