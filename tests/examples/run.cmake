# Runs one example program below a fresh, empty platform root and checks its exit code and, when
# asked, what it printed: a line matching KOV_FORBID fails the run, and so does output without a
# match for each of the KOV_REQUIRE expressions ("@@" between them). With KOV_ROOT empty it runs
# without KOV_PLATFORM_ROOT, as a user starts it, and the example picks a root of its own.
# KOV_RUNS (default 1) runs it that many times on the same root, each run checked alike: an
# example works on a root an earlier run used.
include(${KOV_HOST_PROJECT_SCRIPT})
if(KOV_ROOT)
  # The root does not exist: the libraries make the folders they write into, as a host expects.
  file(REMOVE_RECURSE ${KOV_ROOT})
  set(root_setting KOV_PLATFORM_ROOT=${KOV_ROOT})
else()
  set(root_setting --unset=KOV_PLATFORM_ROOT)
endif()
if(NOT KOV_RUNS)
  set(KOV_RUNS 1)
endif()
string(REPLACE "@@" ";" required "${KOV_REQUIRE}")
foreach(run RANGE 1 ${KOV_RUNS})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${root_setting} ${kov_emulator} ${KOV_PROGRAM} ${KOV_ARGS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  message("${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${KOV_PROGRAM} failed in run ${run}: ${rc}")
  endif()
  if(KOV_FORBID AND "${out}\n${err}" MATCHES "${KOV_FORBID}[^\n]*")
    message(FATAL_ERROR "${KOV_PROGRAM} printed a line it must not (${KOV_FORBID}): ${CMAKE_MATCH_0}")
  endif()
  foreach(expression ${required})
    if(NOT "${out}\n${err}" MATCHES "${expression}")
      message(FATAL_ERROR "${KOV_PROGRAM} printed nothing matching ${expression} in run ${run}")
    endif()
  endforeach()
endforeach()
if(KOV_ROOT)
  file(REMOVE_RECURSE ${KOV_ROOT})
endif()
