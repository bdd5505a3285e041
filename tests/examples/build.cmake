# Configures and builds every example, as the install carries them (KOV_EXAMPLES_DIR below the
# prefix), against the tests' install: one project adds each example's own folder, so that one
# configure step serves them all.
include(${KOV_HOST_PROJECT_SCRIPT})
file(REMOVE_RECURSE ${KOV_WORK_DIR}/build)
string(REPLACE "|" ";" examples "${KOV_EXAMPLES}")
set(project "cmake_minimum_required(VERSION 3.16)\nproject(KovExamples CXX)\n")
foreach(example ${examples})
  string(APPEND project "add_subdirectory(\"${KOV_PREFIX}/${KOV_EXAMPLES_DIR}/${example}\" ${example})\n")
endforeach()
file(WRITE ${KOV_WORK_DIR}/project/CMakeLists.txt "${project}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${KOV_WORK_DIR}/project -B ${KOV_WORK_DIR}/build -G ${KOV_GENERATOR}
  ${kov_host_options} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure of the examples failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${KOV_WORK_DIR}/build --parallel 3 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build of the examples failed: ${rc}")
endif()
