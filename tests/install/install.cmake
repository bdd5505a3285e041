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
# Both installs share a prefix. The Qt 5 one keeps the names hosts have always used; the Qt 6 one
# writes no path the Qt 5 one writes for what links Qt, because each such path carries "-qt6".
# What links no Qt (KOV_QT_FREE_PACKAGES, KOV_QT_FREE_PROGRAMS) is the same for both majors and
# keeps its plain names in both (its headers in include/kov).
if(KOV_QT_MAJOR EQUAL 5)
  set(s "")
else()
  set(s -qt${KOV_QT_MAJOR})
endif()
# The speech vendor's stand-in's file is named as the vendor's library.
string(REPLACE KovNuanceApi NuanceApi free_libraries "${KOV_QT_FREE_PACKAGES}")
set(qt_free "^(${KOV_INCLUDEDIR}/kov/|${KOV_LIBDIR}/cmake/(${KOV_QT_FREE_PACKAGES})/|${KOV_LIBDIR}/lib(${free_libraries})\\.so|${KOV_BINDIR}/(${KOV_QT_FREE_PROGRAMS})$)")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${KOV_PREFIX} ${KOV_PREFIX}/*)
set(wrong)
foreach(path ${installed})
  if(path MATCHES "-qt[0-9]")
    if(NOT s OR path MATCHES "${qt_free}")
      list(APPEND wrong ${path})
    endif()
  elseif(s AND NOT path MATCHES "${qt_free}")
    list(APPEND wrong ${path})
  endif()
endforeach()
if(wrong)
  string(REPLACE ";" "\n  " wrong "${wrong}")
  message(FATAL_ERROR "installed for Qt ${KOV_QT_MAJOR} under a name the other major's install "
    "also writes, or under a suffix where none belongs (\"${s}\" only for what links Qt):\n  ${wrong}")
endif()
set(packages KovCore KovSpeech KovContextDatabase KovIpc KovContext KovCoding KovQnxSlog KovFatalError)
set(expected ${KOV_INCLUDEDIR}/kov${s}/core/kovcore_export.h ${KOV_INCLUDEDIR}/kov${s}/speech/dialogspecgen.h
  ${KOV_INCLUDEDIR}/kov/coding/quispdefaultsgetters.h)
if(KOV_INSTALL_STANDINS)
  list(APPEND packages KovNuanceApi KovVyq KovServices KovCodingPage)
  list(APPEND expected ${KOV_BINDIR}/kov-demohost${s} ${KOV_BINDIR}/kov-codingpage
    ${KOV_DATADIR}/kov${s}/examples/speech/CMakeLists.txt ${KOV_DATADIR}/kov${s}/samples/contact-call.json)
endif()
if(KOV_BUILD_QML)
  foreach(module Speech Context)
    foreach(file qmldir plugins.qmltypes libkov${module}qml.so)
      string(TOLOWER ${file} file)
      list(APPEND expected ${KOV_LIBDIR}/kov${s}/qml/Kov/${module}/${file})
    endforeach()
  endforeach()
endif()
foreach(package ${packages})
  set(ps ${s})
  if(package MATCHES "^(${KOV_QT_FREE_PACKAGES})$")
    set(ps "")
  endif()
  string(REPLACE KovNuanceApi NuanceApi library ${package})
  list(APPEND expected ${KOV_LIBDIR}/lib${library}${ps}.so.${KOV_SOVERSION}
    ${KOV_LIBDIR}/cmake/${package}${ps}/${package}${ps}Config.cmake
    ${KOV_LIBDIR}/cmake/${package}${ps}/${package}${ps}ConfigVersion.cmake)
endforeach()
set(missing)
foreach(path ${expected})
  if(NOT EXISTS ${KOV_PREFIX}/${path})
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "not installed for Qt ${KOV_QT_MAJOR}:\n  ${missing}")
endif()

# Without KOV_INSTALL_STANDINS a plain install holds none of the PC stand-ins: neither their
# packages nor the settings page writer's tool.
if(NOT KOV_INSTALL_STANDINS)
  file(GLOB standins ${KOV_PREFIX}/lib*/cmake/KovServices${s} ${KOV_PREFIX}/lib*/cmake/KovNuanceApi
    ${KOV_PREFIX}/lib*/cmake/KovVyq ${KOV_PREFIX}/lib*/cmake/KovCodingPage
    ${KOV_PREFIX}/bin/kov-codingpage ${KOV_PREFIX}/include/kov/codingpage)
  if(standins)
    message(FATAL_ERROR "stand-ins installed without KOV_INSTALL_STANDINS: ${standins}")
  endif()
endif()
