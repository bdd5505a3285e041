# Debian packages of the install (CPack's DEB generator; scripts/package.sh makes them), one per
# install component (see kov_install_components):
#   lib<library><suffix><soname>  a library's runtime file (libkovspeech2, libkovspeech-qt6-2), so
#                                 that two sonames install side by side
#   qml-module-kov-<name>         a library's QML module (plugin, qmldir, type information), which a
#   qml6-module-kov-<name>        QML host on a runtime image imports (Kov.Speech, Kov.Context)
#   libkov<suffix>-dev            headers and CMake packages of the libraries
#   libkov-common-dev             the same for what links no Qt (the coding library), shared by both
#   kov-pc-standins<suffix>       the PC stand-ins, the demo host, the examples and samples; never
#   kov-pc-standins-common        in a head unit's image, which has the platform's own pieces
# A library's package depends on the platform's libraries it links by virtual names that only the
# packages holding those files provide: "kov-platform<suffix>" for the pieces that link Qt (the
# sibling services, the speech vendor's client, the Vyq middleware: kov-pc-standins<suffix> here,
# the platform's packages on a head unit), "kov-platform-common" for those that do not (the
# system logger, the fatal-error hook: kov-pc-standins-common). The context database's also
# depends on Qt's SQLite driver, which it loads at run time. What links no Qt is the same for both
# Qt majors, so one build makes its packages (KOV_PACKAGE_COMMON): by default the Qt 5 build, and
# the Qt 6 build only the packages with "-qt6"/"qml6"; scripts/package.sh asks the first major it
# builds, so that a Qt 6 set made alone is complete.
# Configured with KOV_DEBIAN_PACKAGES=ON, which also installs each package's copyright and
# changelog (Debian's policy), and with the prefix /usr. SOURCE_DATE_EPOCH (scripts/package.sh sets
# it from the last commit) dates the changelog and every file of the archives.

set(_kov_runtime_libraries KovCore KovSpeech KovContextDatabase KovContext KovIpc KovCoding)
set(_kov_version ${PROJECT_VERSION})
# The packages' own revision of a release (Debian's "-1").
set(_kov_revision 1)
set(_kov_soname ${PROJECT_VERSION_MAJOR})
string(REPLACE "-" "" _kov_qt_tag "${KOV_INSTALL_SUFFIX}")

# _kov_package_name(<variable> <component>)
function(_kov_package_name variable component)
  set(s ${KOV_INSTALL_SUFFIX})
  if(component IN_LIST _kov_runtime_libraries)
    string(TOLOWER ${component} _name)
    get_target_property(_links_qt ${component} KOV_LINKS_QT)
    if(NOT _links_qt)
      set(s "")
    endif()
    if(s)
      set(_name lib${_name}${s}-${_kov_soname})
    else()
      set(_name lib${_name}${_kov_soname})
    endif()
  elseif(component MATCHES "^Kov(.*)Qml$")
    string(TOLOWER ${CMAKE_MATCH_1} _name)
    if(KOV_QT_MAJOR STREQUAL "5")
      set(_name qml-module-kov-${_name})
    else()
      set(_name qml${KOV_QT_MAJOR}-module-kov-${_name})
    endif()
  elseif(component STREQUAL "Devel")
    set(_name libkov${s}-dev)
  elseif(component STREQUAL "DevelCommon")
    set(_name libkov-common-dev)
  elseif(component STREQUAL "Standins")
    set(_name kov-pc-standins${s})
  elseif(component STREQUAL "StandinsCommon")
    set(_name kov-pc-standins-common)
  else()
    message(FATAL_ERROR "no Debian package for the install component ${component}")
  endif()
  set(${variable} ${_name} PARENT_SCOPE)
endfunction()

# _kov_platform_package(<variable> <target>): the virtual package of a stand-in library's files.
function(_kov_platform_package variable target)
  get_target_property(_links_qt ${target} KOV_LINKS_QT)
  if(_links_qt)
    set(${variable} kov-platform${KOV_INSTALL_SUFFIX} PARENT_SCOPE)
  else()
    set(${variable} kov-platform-common PARENT_SCOPE)
  endif()
endfunction()
set(_kov_standin_libraries KovNuanceApi KovVyq KovQnxSlog KovFatalError KovServices KovCodingPage)

get_property(_kov_qml_components GLOBAL PROPERTY KOV_QML_COMPONENTS)
set(_kov_components ${_kov_runtime_libraries} ${_kov_qml_components} Devel DevelCommon Standins StandinsCommon)
if(KOV_INSTALL_SUFFIX)
  set(_kov_package_common OFF)
else()
  set(_kov_package_common ON)
endif()
option(KOV_PACKAGE_COMMON "Make the packages of what links no Qt (the same in every Qt major's build)"
  ${_kov_package_common})
if(NOT KOV_PACKAGE_COMMON)
  list(REMOVE_ITEM _kov_components KovCoding DevelCommon StandinsCommon)
endif()

foreach(_component ${_kov_components})
  _kov_package_name(_name ${_component})
  string(TOUPPER ${_component} _C)
  set(CPACK_DEBIAN_${_C}_PACKAGE_NAME ${_name})
  set(_depends "")
  if(_component IN_LIST _kov_runtime_libraries)
    set(CPACK_DEBIAN_${_C}_PACKAGE_SECTION libs)
    set(CPACK_COMPONENT_${_C}_DESCRIPTION "Kov ${_component} library (soname ${_kov_soname})\nThe ${_component} library of the Kov speech-dialog platform layer of a\ncar head unit.")
    # The libraries of ours it links, by their own packages, and the platform's below them, by the
    # virtual name of what holds them (dpkg-shlibdeps finds both in the build, not in a package).
    get_target_property(_links ${_component} LINK_LIBRARIES)
    set(_platform "")
    foreach(_lib ${_links})
      string(REGEX REPLACE "^Kov::" "" _lib "${_lib}")
      if(_lib IN_LIST _kov_runtime_libraries)
        _kov_package_name(_dep ${_lib})
        list(APPEND _depends "${_dep} (= ${_kov_version}-${_kov_revision})")
      elseif(_lib IN_LIST _kov_standin_libraries)
        _kov_platform_package(_dep ${_lib})
        list(APPEND _platform ${_dep})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _platform)
    list(APPEND _depends ${_platform})
    # Loaded by name at run time (QSqlDatabase's "QSQLITE"), so no tool finds it.
    if(_component STREQUAL "KovContextDatabase")
      if(KOV_QT_MAJOR STREQUAL "5")
        list(APPEND _depends libqt5sql5-sqlite)
      else()
        list(APPEND _depends libqt6sql6-sqlite)
      endif()
    endif()
    list(JOIN _depends ", " _depends)
  elseif(_component IN_LIST _kov_qml_components)
    set(CPACK_DEBIAN_${_C}_PACKAGE_SECTION libs)
    get_property(_uri GLOBAL PROPERTY KOV_QML_URI_${_component})
    get_property(_library GLOBAL PROPERTY KOV_QML_LIBRARY_${_component})
    set(CPACK_COMPONENT_${_C}_DESCRIPTION "Kov QML module ${_uri}\nThe QML module ${_uri} of the Kov speech-dialog platform layer: its\nplugin, qmldir and type information, below the import path\n<libdir>/kov${KOV_INSTALL_SUFFIX}/qml.")
    _kov_package_name(_dep ${_library})
    set(_depends "${_dep} (= ${_kov_version}-${_kov_revision})")
  elseif(_component MATCHES "^Devel")
    set(CPACK_DEBIAN_${_C}_PACKAGE_SECTION libdevel)
    set(CPACK_COMPONENT_${_C}_DESCRIPTION "Kov libraries: development files\nHeaders and CMake packages of the Kov speech-dialog platform layer.")
    foreach(_lib ${_kov_runtime_libraries})
      get_target_property(_links_qt ${_lib} KOV_LINKS_QT)
      if((_component STREQUAL "Devel" AND _links_qt) OR (_component STREQUAL "DevelCommon" AND NOT _links_qt))
        _kov_package_name(_dep ${_lib})
        if(_depends)
          string(APPEND _depends ", ")
        endif()
        string(APPEND _depends "${_dep} (= ${_kov_version}-${_kov_revision})")
      endif()
    endforeach()
    if(_component STREQUAL "Devel")
      string(APPEND _depends ", libkov-common-dev (= ${_kov_version}-${_kov_revision})")
      # The QML modules were in this package once: a host's build that imports them keeps them.
      foreach(_qml ${_kov_qml_components})
        _kov_package_name(_dep ${_qml})
        string(APPEND _depends ", ${_dep} (= ${_kov_version}-${_kov_revision})")
      endforeach()
      if(KOV_QT_MAJOR STREQUAL "5")
        string(APPEND _depends ", qtbase5-dev")
      else()
        string(APPEND _depends ", qt6-base-dev")
      endif()
    endif()
  else()
    set(CPACK_DEBIAN_${_C}_PACKAGE_SECTION misc)
    set(CPACK_COMPONENT_${_C}_DESCRIPTION "Kov PC stand-ins of the head unit's platform\nSimulated speech server, sibling services, Vyq simulator and settings page\nwriter, the demo host, examples and samples, for running hosts on a PC.\nNever part of a head unit's image.")
    # The virtual package of the platform's libraries this package really holds.
    if(_component STREQUAL "Standins")
      set(CPACK_DEBIAN_${_C}_PACKAGE_PROVIDES kov-platform${KOV_INSTALL_SUFFIX})
    else()
      set(CPACK_DEBIAN_${_C}_PACKAGE_PROVIDES kov-platform-common)
    endif()
    # Their libraries and programs link ours (dpkg-shlibdeps finds ours in the build, not in a
    # package, so it names none): the Qt build's stand-ins every library of the build, the common
    # ones what links no Qt.
    if(_component STREQUAL "Standins")
      list(APPEND _depends "kov-pc-standins-common (= ${_kov_version}-${_kov_revision})")
    endif()
    foreach(_lib ${_kov_runtime_libraries})
      get_target_property(_links_qt ${_lib} KOV_LINKS_QT)
      if((_component STREQUAL "Standins" AND _links_qt) OR (_component STREQUAL "StandinsCommon" AND NOT _links_qt))
        _kov_package_name(_dep ${_lib})
        list(APPEND _depends "${_dep} (= ${_kov_version}-${_kov_revision})")
      endif()
    endforeach()
    list(JOIN _depends ", " _depends)
  endif()
  if(_depends)
    set(CPACK_DEBIAN_${_C}_PACKAGE_DEPENDS "${_depends}")
  endif()
  # A package with shared libraries in the loader's folders has dpkg run ldconfig once after
  # every package is unpacked (Debian's trigger) instead of from its own scripts.
  if(NOT _component MATCHES "^Devel" AND NOT _component IN_LIST _kov_qml_components)
    set(CPACK_DEBIAN_${_C}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
  endif()
  if(KOV_DEBIAN_PACKAGES)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_name}
      COMPONENT ${_component})
    # lintian's warnings a package answers, each with its reason: those of every package
    # (cmake/debian/lintian/all.overrides) and the component's own.
    file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/lintian/all.overrides _overrides)
    set(_own ${PROJECT_SOURCE_DIR}/cmake/debian/lintian/${_component}.overrides)
    if(EXISTS ${_own})
      file(READ ${_own} _own_text)
      string(APPEND _overrides "${_own_text}")
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/debian/lintian/${_name} "${_overrides}")
    install(FILES ${CMAKE_BINARY_DIR}/debian/lintian/${_name} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      COMPONENT ${_component})
    install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_name}
      COMPONENT ${_component})
  endif()
endforeach()

if(KOV_DEBIAN_PACKAGES)
  # Debian's changelog of the packages: one entry for this release, compressed as the policy asks.
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${CMAKE_BINARY_DIR}/debian/changelog.Debian
    "kov (${_kov_version}-${_kov_revision}) unstable; urgency=medium\n\n  * Release ${_kov_version}: see CHANGELOG.md.\n\n -- Kov maintainers <kov@example.org>  ${_date}\n")
  execute_process(COMMAND gzip -n -9 -f ${CMAKE_BINARY_DIR}/debian/changelog.Debian)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${_kov_components})
set(CPACK_PACKAGE_NAME kov)
set(CPACK_PACKAGE_VERSION ${_kov_version})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${_kov_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_VENDOR "Kov")
set(CPACK_PACKAGE_CONTACT "Kov maintainers <kov@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kov maintainers <kov@example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/kov")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# dpkg-shlibdeps adds the system libraries each package's programs and libraries need (Qt, SQLite,
# zlib); it finds ours in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
set(_kov_private_dirs)
foreach(_target ${_kov_runtime_libraries} KovNuanceApi KovVyq KovQnxSlog KovFatalError KovServices KovCodingPage)
  get_target_property(_dir ${_target} BINARY_DIR)
  list(APPEND _kov_private_dirs ${_dir})
endforeach()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_kov_private_dirs})
include(CPack)
