# Run at every build under KOV_PCH (cmake -DSTAMP=<header> -P KovSystemStamp.cmake): writes into
# the header a checksum of the installed packages' names, versions and architectures, and touches
# it only when that changed. The shared precompiled headers include it, so a system update (one
# that rewrites /usr/include/string.h and keeps the file's packaged, older time) rebuilds them and
# everything that uses them; clang would refuse the old ones ("has been modified since the
# precompiled header was built"), and the headers' times alone do not tell.
find_program(_dpkg_query dpkg-query)
set(_packages "")
if(_dpkg_query)
  execute_process(COMMAND ${_dpkg_query} -W -f=\${Package}:\${Architecture}=\${Version}\\n
    OUTPUT_VARIABLE _packages ERROR_QUIET RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    set(_packages "dpkg-query failed: ${_result}")
  endif()
endif()
string(SHA256 _sum "${_packages}")
set(_text "// The installed packages, as the precompiled headers were built against them: ${_sum}\n")
set(_old "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE "${STAMP}" "${_text}")
endif()
