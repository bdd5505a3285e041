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
# Without KOV_INSTALL_STANDINS a plain install holds none of the PC stand-ins: neither their
# packages nor the settings page writer's tool.
if(NOT KOV_INSTALL_STANDINS)
  file(GLOB standins ${KOV_PREFIX}/lib*/cmake/KovNuanceApi ${KOV_PREFIX}/lib*/cmake/KovServices
    ${KOV_PREFIX}/lib*/cmake/KovVyq ${KOV_PREFIX}/lib*/cmake/KovCodingPage ${KOV_PREFIX}/bin/kov-codingpage
    ${KOV_PREFIX}/include/kov/codingpage)
  if(standins)
    message(FATAL_ERROR "stand-ins installed without KOV_INSTALL_STANDINS: ${standins}")
  endif()
endif()
