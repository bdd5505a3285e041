# The coding example on a platform root whose settings page someone else wrote (here the stand-in's
# tool): it reads the flag from that page and leaves the page as it was, so a second run reads the
# same. KOV_TOOL is the tool, KOV_PROGRAM the example, KOV_ROOT the root.
include(${KOV_HOST_PROJECT_SCRIPT})
file(REMOVE_RECURSE ${KOV_ROOT})
set(env ${CMAKE_COMMAND} -E env KOV_PLATFORM_ROOT=${KOV_ROOT})

function(run what)
  execute_process(COMMAND ${env} ${kov_emulator} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${what}: ${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${rc}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("tool" ${KOV_TOOL} --flag SPEECH_DIALOG_VARIANT=7 --vin WVWZZZ1KZAW000001)
foreach(attempt first second)
  run("example, ${attempt} run" ${KOV_PROGRAM})
  if(NOT out MATCHES "exists: reading it as it is" OR NOT out MATCHES "get_coding\\(0\\) = 7\n")
    message(FATAL_ERROR "the ${attempt} run did not read the tool's page as it was")
  endif()
endforeach()
run("tool" ${KOV_TOOL} --remove)
file(REMOVE_RECURSE ${KOV_ROOT})
