# Installs the build into the prefix that the tests building host projects against an install
# share, fresh each time.
file(REMOVE_RECURSE ${KOV_PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${KOV_BINARY_DIR} --prefix ${KOV_PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
# Public headers only.
file(GLOB_RECURSE private_headers ${KOV_PREFIX}/include/*)
list(FILTER private_headers INCLUDE REGEX "(_p\\.h$|/private/)")
if(private_headers)
  message(FATAL_ERROR "private headers installed: ${private_headers}")
endif()
