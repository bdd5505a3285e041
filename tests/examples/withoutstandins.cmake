# Configures every example against an install without the PC stand-ins, as a head-unit build
# installs Kov: each must stop at the configure step and say why. The packages here are stand-ins
# of our own that only say so (KOV_PC_STANDINS FALSE).
include(${KOV_HOST_PROJECT_SCRIPT})
file(REMOVE_RECURSE ${KOV_WORK_DIR})
# The coding library links no Qt: its package has no suffix.
foreach(package KovCore${KOV_INSTALL_SUFFIX} KovSpeech${KOV_INSTALL_SUFFIX}
    KovContext${KOV_INSTALL_SUFFIX} KovIpc${KOV_INSTALL_SUFFIX} KovCoding)
  set(dir ${KOV_WORK_DIR}/prefix/lib/cmake/${package})
  file(WRITE ${dir}/${package}Config.cmake "set(KOV_PC_STANDINS FALSE)\n")
  file(WRITE ${dir}/${package}ConfigVersion.cmake
    "set(PACKAGE_VERSION 1.0.0)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
endforeach()
string(REPLACE "|" ";" examples "${KOV_EXAMPLES}")
foreach(example ${examples})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${KOV_SOURCE_DIR}/${example} -B ${KOV_WORK_DIR}/${example}
    -G ${KOV_GENERATOR} ${kov_host_options} -DCMAKE_PREFIX_PATH=${KOV_WORK_DIR}/prefix
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${err}")
  if(rc EQUAL 0 OR NOT said MATCHES "This example needs the PC stand-ins")
    message(FATAL_ERROR "example ${example} without the stand-ins: exit code ${rc}, said:\n${err}")
  endif()
endforeach()
