# Helpers shared by every library, stand-in, test and tool of the project.

# kov_add_library(<target> DIR <dir> SOURCES <source>... [SOURCE_ROOT <folder>] [EXPORT_BASE <BASE>]
#                 [OUTPUT_NAME <name>] [STANDIN] [PUBLIC_LIBS <lib>...] [PRIVATE_LIBS <lib>...]
#                 [PACKAGE_DEPENDENCIES <find_dependency arguments>...])
# Builds a shared library from SOURCES (.cpp, .c, .h with private headers, .qrc; relative to the
# calling folder, which is <SOURCE_ROOT>/<DIR>). SOURCE_ROOT is the library's include root, src/
# unless given: its headers are included as "<DIR>/<header>", as the install holds them.
# Generates "<DIR>/<lowercase base>_export.h" with <BASE>_EXPORT (BASE defaults to the target's name
# in upper case) and <BASE>_AUTOTEST_EXPORT for the classes of private headers (see
# KOV_EXPORT_INTERNALS), and installs the library with the public headers below <SOURCE_ROOT>/<DIR> (not
# "private/" nor "*_p.h") into include/kov<suffix>/<DIR>, and a CMake package "<target><suffix>"
# (imported target Kov::<target>) whose configuration calls find_dependency() once with each
# PACKAGE_DEPENDENCIES entry; an entry naming a Kov package gets that package's suffix. <suffix> is
# KOV_INSTALL_SUFFIX for a library that links Qt (itself or through one of ours), else empty: a
# library without Qt is the same for both majors. The library's file name (OUTPUT_NAME, default
# <target>) carries it too. The target's property KOV_INCLUDEDIR names its headers' folder below
# the prefix, KOV_LINKS_QT whether it links Qt.
# PUBLIC_LIBS and PRIVATE_LIBS are linked as the keywords say. A STANDIN library (one of the
# PC stand-ins) is built always and installed by a plain install only with KOV_INSTALL_STANDINS
# (else only as the component KovStandins).
# Every package's configuration sets KOV_PC_STANDINS: TRUE when the install carries the stand-ins.
function(kov_add_library target)
  cmake_parse_arguments(ARG "STANDIN" "DIR;EXPORT_BASE;SOURCE_ROOT;OUTPUT_NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;PACKAGE_DEPENDENCIES" ${ARGN})
  if(NOT ARG_SOURCE_ROOT)
    set(ARG_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  set(_root ${ARG_SOURCE_ROOT}/${ARG_DIR})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "kov_add_library(${target}): SOURCES names no source")
  endif()
  if(NOT ARG_EXPORT_BASE)
    string(TOUPPER ${target} ARG_EXPORT_BASE)
  endif()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${target})
  endif()
  # A library that links no Qt, itself or through one of ours, is the same library for both majors:
  # both installs write it under its plain names.
  kov_links_qt(_links_qt ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
  if(_links_qt)
    set(_suffix ${KOV_INSTALL_SUFFIX})
  else()
    set(_suffix "")
  endif()
  set(_includedir ${CMAKE_INSTALL_INCLUDEDIR}/kov${_suffix})
  set(_package ${target}${_suffix})
  string(TOLOWER ${ARG_EXPORT_BASE} _export_lower)
  set(_export_header ${KOV_GENERATED_INCLUDE_DIR}/${ARG_DIR}/${_export_lower}_export.h)

  add_library(${target} SHARED ${ARG_SOURCES} ${_export_header})
  add_library(Kov::${target} ALIAS ${target})
  # One compile for every eight sources: Qt's inline functions and templates are then compiled
  # and instrumented once for them, not once each. C sources stay apart (each sets its own
  # feature macros before any system header). gcc takes a source of the batch for a header and
  # would warn of a class that uses a type of the source's anonymous namespace.
  if(KOV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
    foreach(_source ${ARG_SOURCES})
      if(_source MATCHES "\\.c$")
        set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  set_target_properties(${target} PROPERTIES KOV_LINKS_QT ${_links_qt} KOV_INCLUDEDIR ${_includedir})
  if(NOT _links_qt)
    set_property(GLOBAL APPEND PROPERTY KOV_QT_FREE_PACKAGES ${target})
  endif()
  kov_autogen_tracks_sources(${target} "${ARG_SOURCES}")
  if(_links_qt)
    kov_use_precompiled_header(${target})
  endif()
  # <BASE>_AUTOTEST_EXPORT marks what private headers declare: exported only for the project's
  # own test programs (KOV_EXPORT_INTERNALS), so that a release library exports no more than its
  # installed headers declare.
  if(KOV_EXPORT_INTERNALS)
    set(_autotest_export "#define ${ARG_EXPORT_BASE}_AUTOTEST_EXPORT ${ARG_EXPORT_BASE}_EXPORT\n")
  else()
    set(_autotest_export "#define ${ARG_EXPORT_BASE}_AUTOTEST_EXPORT\n")
  endif()
  # <BASE>_OVERRIDE_SINCE_QT6 marks a function that overrides a Qt function only Qt 6 made
  # virtual: written per Qt major here, as each major installs its own headers, so that no
  # public header has to ask which Qt it is built with.
  if(_links_qt)
    if(KOV_QT_MAJOR STREQUAL "5")
      string(APPEND _autotest_export "#define ${ARG_EXPORT_BASE}_OVERRIDE_SINCE_QT6\n")
    else()
      string(APPEND _autotest_export "#define ${ARG_EXPORT_BASE}_OVERRIDE_SINCE_QT6 override\n")
    endif()
  endif()
  generate_export_header(${target} BASE_NAME ${ARG_EXPORT_BASE} EXPORT_FILE_NAME ${_export_header}
    CUSTOM_CONTENT_FROM_VARIABLE _autotest_export)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${ARG_SOURCE_ROOT}>
    $<BUILD_INTERFACE:${KOV_GENERATED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${_includedir}>)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME}${_suffix}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  # Every installed file belongs to a component, which names the Debian package it goes into
  # (cmake/KovPackaging.cmake): see kov_install_components.
  set(_standin FALSE)
  if(ARG_SOURCE_ROOT AND NOT ARG_SOURCE_ROOT STREQUAL "${PROJECT_SOURCE_DIR}/src")
    set(_standin TRUE)
  endif()
  kov_install_components(_runtime _devel TARGET ${target} LINKS_QT ${_links_qt} STANDIN ${_standin})
  set_target_properties(${target} PROPERTIES KOV_DEVEL_COMPONENT ${_devel})
  # Without KOV_INSTALL_STANDINS a stand-in goes to a component of its own that a plain install
  # leaves out; the libraries linking it still name its package, which the platform's library
  # provides on the head unit.
  set(_component COMPONENT ${_devel})
  set(_runtime_component COMPONENT ${_runtime} NAMELINK_COMPONENT ${_devel})
  if(ARG_STANDIN AND NOT KOV_INSTALL_STANDINS)
    set(_component COMPONENT KovStandins EXCLUDE_FROM_ALL)
    set(_runtime_component ${_component})
  endif()

  install(TARGETS ${target} EXPORT ${_package}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ${_runtime_component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} ${_component}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ${_component}
    INCLUDES DESTINATION ${_includedir})
  # Public headers only: private headers ("private/", "*_p.h") are never installed.
  install(DIRECTORY ${_root}/ DESTINATION ${_includedir}/${ARG_DIR} ${_component}
    FILES_MATCHING PATTERN "*.h"
    PATTERN "*_p.h" EXCLUDE
    PATTERN "private" EXCLUDE)
  install(FILES ${_export_header} DESTINATION ${_includedir}/${ARG_DIR} ${_component})
  install(EXPORT ${_package}Targets NAMESPACE Kov::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${_package} ${_component})

  set(KOV_PACKAGE_DEPENDENCIES "")
  foreach(dep ${ARG_PACKAGE_DEPENDENCIES})
    # Our own packages are found in the install of the same Qt major.
    if(dep MATCHES "^(Kov[A-Za-z0-9]+)")
      get_target_property(_dep_links_qt ${CMAKE_MATCH_1} KOV_LINKS_QT)
      if(_dep_links_qt)
        string(REGEX REPLACE "^(Kov[A-Za-z0-9]+)" "\\1${KOV_INSTALL_SUFFIX}" dep "${dep}")
      endif()
    endif()
    string(APPEND KOV_PACKAGE_DEPENDENCIES "find_dependency(${dep})\n")
  endforeach()
  set(KOV_PACKAGE_TARGETS ${_package}Targets)
  if(KOV_INSTALL_STANDINS)
    set(KOV_PACKAGE_PC_STANDINS TRUE)
  else()
    set(KOV_PACKAGE_PC_STANDINS FALSE)
  endif()
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KovPackageConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${_package}Config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${_package})
  # A host's CMake asks for the version it was written against (find_package(KovCore 1.0)) and keeps
  # configuring against any later release: its source keeps compiling across releases
  # (docs/compatibility.md); the soname, not the package version, keeps an old binary off a
  # library it does not fit.
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${_package}ConfigVersion.cmake
    COMPATIBILITY AnyNewerVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_package}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${_package}ConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${_package} ${_component})
endfunction()

# kov_add_precompiled_headers()
# Under KOV_PCH, the two targets whose precompiled header of all of QtCore the others reuse (see
# kov_use_precompiled_header): KovPchLibrary, position-independent code (-fPIC) for libraries,
# plugins, object and static libraries, and KovPchProgram (-fPIE) for programs; clang refuses a
# header built the other way. Each links QtCore alone, so that its header holds no definition a
# user lacks (a user's further definitions, its own export macro and other Qt modules', are
# accepted). Both begin with a stamp of the installed packages (KovSystemStamp.cmake), rewritten
# at every build where a system update changed them: a header rewritten by the update keeps its
# packaged time, older than the precompiled header's, and clang would refuse the old one. Called
# once, where every option of our own targets is set.
function(kov_add_precompiled_headers)
  if(NOT KOV_PCH)
    return()
  endif()
  set(_dir ${CMAKE_BINARY_DIR}/pch)
  file(WRITE ${_dir}/library.cpp "int kovPchLibrary() { return 0; }\n")
  file(WRITE ${_dir}/program.cpp "int main() { return 0; }\n")
  # The installed packages' stamp (see KovSystemStamp.cmake), checked at every build before the
  # headers: when a system update changed them, the headers are built again.
  set(_stamp ${_dir}/installed-packages.h)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTAMP=${_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/KovSystemStamp.cmake)
  add_custom_target(KovInstalledPackages
    COMMAND ${CMAKE_COMMAND} -DSTAMP=${_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/KovSystemStamp.cmake
    BYPRODUCTS ${_stamp}
    COMMENT "Checking the installed packages against the precompiled headers"
    VERBATIM)
  # For a further precompiled header (the fuzz harnesses'), which includes it first as well.
  set(KOV_INSTALLED_PACKAGES_STAMP ${_stamp} PARENT_SCOPE)
  add_library(KovPchLibrary OBJECT ${_dir}/library.cpp)
  set_target_properties(KovPchLibrary PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
  add_executable(KovPchProgram ${_dir}/program.cpp)
  set_target_properties(KovPchProgram PROPERTIES AUTOMOC OFF)
  foreach(_target KovPchLibrary KovPchProgram)
    target_link_libraries(${_target} PRIVATE ${KOV_QT}::Core)
    add_dependencies(${_target} KovInstalledPackages)
    # C sources of a mixed target get none.
    target_precompile_headers(${_target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${_stamp}>"
      "$<$<COMPILE_LANGUAGE:CXX>:<QtCore/QtCore$<ANGLE-R>>")
  endforeach()
endfunction()

# kov_use_precompiled_header(<target>...)
# Under KOV_PCH, compiles each target's C++ sources with the shared precompiled header of QtCore
# (KovPchProgram's for a program, KovPchLibrary's for anything else; see
# kov_add_precompiled_headers). So a source of ours includes what it uses, and defines nothing
# before its first include that Qt's headers would have to see. For targets that link Qt.
function(kov_use_precompiled_header)
  if(NOT KOV_PCH)
    return()
  endif()
  foreach(_target ${ARGN})
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      target_precompile_headers(${_target} REUSE_FROM KovPchProgram)
    else()
      target_precompile_headers(${_target} REUSE_FROM KovPchLibrary)
    endif()
    # AUTOMOC's collected compilation is empty where the sources include their own .moc (every
    # test program): loading the header would be most of a cold build's time for it.
    get_target_property(_binary_dir ${_target} BINARY_DIR)
    set_source_files_properties(${_binary_dir}/${_target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${_target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# kov_links_qt(<variable> <lib>...)
# TRUE when one of the libraries is Qt's or one of ours that links Qt (KOV_LINKS_QT), else FALSE.
function(kov_links_qt variable)
  set(_result FALSE)
  foreach(lib ${ARGN})
    if(lib MATCHES "^Qt[0-9]*::")
      set(_result TRUE)
    elseif(lib MATCHES "^(Kov::)?(Kov[A-Za-z0-9]+)$" AND TARGET ${CMAKE_MATCH_2})
      get_target_property(_lib_links_qt ${CMAKE_MATCH_2} KOV_LINKS_QT)
      if(_lib_links_qt)
        set(_result TRUE)
      endif()
    endif()
  endforeach()
  set(${variable} ${_result} PARENT_SCOPE)
endfunction()

# kov_install_program(<target> [STANDIN])
# Names the program <target><KOV_INSTALL_SUFFIX> (in the build folder as well; no suffix for a
# program that links no Qt) and installs it into
# bin/, from where it finds the libraries in lib/. A STANDIN program is installed as a stand-in
# library is (see kov_add_library).
function(kov_install_program target)
  cmake_parse_arguments(ARG "STANDIN" "" "" ${ARGN})
  get_target_property(_libs ${target} LINK_LIBRARIES)
  kov_links_qt(_links_qt ${_libs})
  set(_suffix "")
  if(_links_qt)
    set(_suffix ${KOV_INSTALL_SUFFIX})
  endif()
  if(NOT _links_qt)
    set_property(GLOBAL APPEND PROPERTY KOV_QT_FREE_PROGRAMS ${target})
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target}${_suffix}
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  # Every program we install is a PC stand-in or stands on them (the demo host).
  kov_install_components(_runtime _devel TARGET ${target} LINKS_QT ${_links_qt} STANDIN TRUE)
  set(_component COMPONENT ${_runtime})
  if(ARG_STANDIN AND NOT KOV_INSTALL_STANDINS)
    set(_component COMPONENT KovStandins EXCLUDE_FROM_ALL)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ${_component})
endfunction()

# With Ninja, moc's step re-runs only for the headers it saw last time, so a QObject header that a
# merge or a new file brings into an existing build folder is never moc'ed (the link then fails on
# its vtable). When a target's source list changes, drop moc's time stamp so the step runs again.
function(kov_autogen_tracks_sources target sources)
  string(REPLACE ";" "\n" _list "${sources}")
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(_old "")
  if(EXISTS ${_file})
    file(READ ${_file} _old)
  endif()
  if(NOT _old STREQUAL "${_list}\n")
    file(WRITE ${_file} "${_list}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# kov_test_environment(<variable> [VAR=value...])
# The environment every test program runs in (sanitizer options, Qt's offscreen platform), with
# the given settings after it, for a test's ENVIRONMENT property.
function(kov_test_environment variable)
  set(${variable}
    "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "QT_QPA_PLATFORM=offscreen"
    ${ARGN}
    PARENT_SCOPE)
endfunction()

# kov_add_qtest(<name> SOURCES ... [LIBS ...] [SERIAL] [TIMEOUT s] [ENV VAR=value...]
#               [VARIANT <suffix> VARIANT_ENV VAR=value...])
# One Qt Test executable registered with CTest; the binary's own name is the test name (compiled
# with the shared precompiled header of QtCore under KOV_PCH). With
# VARIANT, the same executable is registered a second time as "<name>_<suffix>", run with the
# VARIANT_ENV settings besides ENV (for a second way through the code, e.g. a forced fallback).
function(kov_add_qtest name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT;VARIANT" "SOURCES;LIBS;ENV;VARIANT_ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE KovTestSupport ${KOV_QT}::Test ${KOV_QT}::Core ${ARG_LIBS})
  kov_use_precompiled_header(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(_tests ${name})
  if(ARG_VARIANT)
    add_test(NAME ${name}_${ARG_VARIANT} COMMAND ${name})
    list(APPEND _tests ${name}_${ARG_VARIANT})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The libraries' debug lines are off by default; a suite turns them on, so that every such line is
  # still written under the sanitizers and a test that counts them counts them all. A suite's ENV
  # may set the rules otherwise.
  kov_test_environment(_env "QT_LOGGING_RULES=kov.*.debug=true" ${ARG_ENV})
  # Qt 6's own watchdog aborts a test function after five minutes; CTest's time-out is the one
  # hang guard, so that a long function on busy cores is not aborted by one and allowed by the other.
  math(EXPR _function_ms "${ARG_TIMEOUT} * 1000")
  list(APPEND _env "QTEST_FUNCTION_TIMEOUT=${_function_ms}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${_env}")
  if(ARG_VARIANT)
    set_tests_properties(${name}_${ARG_VARIANT} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "${_env};${ARG_VARIANT_ENV}")
  endif()
  if(ARG_SERIAL)
    set_tests_properties(${_tests} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# kov_add_library_tests(<library dir> TESTS <tst_name>... [LIBS <lib>...]
#                       [SOURCES <shared fixture sources>...] [SERIAL <tst_name>...] [TIMEOUT s]
#                       [VARIANT <suffix> VARIANT_ENV VAR=value... [VARIANT_TESTS <tst_name>...]])
# One Qt Test executable per name in TESTS, built from <tst_name>.cpp in the calling folder with
# the shared fixture sources (compiled once, into the object library <library dir>_testfixture)
# and linked with LIBS, and registered as "<library dir>_<tst_name>".
# Those named in SERIAL run alone; TIMEOUT applies to each (see kov_add_qtest). With VARIANT, each
# test (or those of VARIANT_TESTS) is also registered as "<library dir>_<tst_name>_<suffix>" with
# the VARIANT_ENV settings (see kov_add_qtest).
function(kov_add_library_tests libdir)
  cmake_parse_arguments(ARG "" "TIMEOUT;VARIANT" "TESTS;LIBS;SOURCES;SERIAL;VARIANT_ENV;VARIANT_TESTS" ${ARGN})
  if(NOT ARG_TESTS)
    message(FATAL_ERROR "kov_add_library_tests(${libdir}): TESTS names no test")
  endif()
  # The shared fixture is compiled once for all the tests of the call, not once per test.
  set(_fixture)
  if(ARG_SOURCES)
    set(_fixture ${libdir}_testfixture)
    add_library(${_fixture} OBJECT ${ARG_SOURCES})
    target_link_libraries(${_fixture} PUBLIC KovTestSupport ${KOV_QT}::Test ${KOV_QT}::Core ${ARG_LIBS})
    kov_use_precompiled_header(${_fixture})
  endif()
  foreach(name ${ARG_TESTS})
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    set(_extra)
    if(name IN_LIST ARG_SERIAL)
      list(APPEND _extra SERIAL)
    endif()
    if(ARG_TIMEOUT)
      list(APPEND _extra TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_VARIANT AND (NOT ARG_VARIANT_TESTS OR name IN_LIST ARG_VARIANT_TESTS))
      list(APPEND _extra VARIANT ${ARG_VARIANT} VARIANT_ENV ${ARG_VARIANT_ENV})
    endif()
    kov_add_qtest(${libdir}_${name} SOURCES ${src} LIBS ${ARG_LIBS} ${_fixture} ${_extra})
  endforeach()
endfunction()

# kov_add_qml_module(<target> URI <uri> SOURCES <source>... LIBS <lib>...)
# A QML module of a library: the plugin <target> (its source written from one template,
# src/core/tools/qmlplugin.cpp.in, its class <target>Plugin) registers the types that SOURCES list
# in their table (kovQmlModuleTypes(), see core/private/qmlmodule_p.h); the build writes the
# module's qmldir and its type information (plugins.qmltypes, from the same table) into
# ${KOV_QML_BUILD_DIR}/<uri as a path>, where tests import it, and installs the three files into
# ${KOV_QML_INSTALL_DIR}/<uri as a path>.
function(kov_add_qml_module target)
  cmake_parse_arguments(ARG "" "URI" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "." "/" _path ${ARG_URI})
  set(_dir ${KOV_QML_BUILD_DIR}/${_path})
  string(TOLOWER ${target} _plugin)

  # The table, shared by the plugin and the program that writes the type information.
  add_library(${target}Types OBJECT ${ARG_SOURCES})
  target_link_libraries(${target}Types PUBLIC ${ARG_LIBS} ${KOV_QT}::Qml)
  target_include_directories(${target}Types PUBLIC ${PROJECT_SOURCE_DIR}/src)

  set(KOV_QML_URI ${ARG_URI})
  set(KOV_QML_PLUGIN_CLASS ${target}Plugin)
  set(KOV_QML_PLUGIN_NAME ${_plugin}plugin)
  configure_file(${PROJECT_SOURCE_DIR}/src/core/tools/qmlplugin.cpp.in
    ${CMAKE_CURRENT_BINARY_DIR}/${_plugin}plugin.cpp @ONLY)
  add_library(${target} MODULE ${CMAKE_CURRENT_BINARY_DIR}/${_plugin}plugin.cpp)
  target_link_libraries(${target} PRIVATE ${target}Types)
  # Installed <libdir>/kov<suffix>/qml/<path>: the libraries are as many folders up.
  string(REGEX REPLACE "[^/]+" ".." _up "kov/qml/${_path}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${_plugin} LIBRARY_OUTPUT_DIRECTORY ${_dir}
    INSTALL_RPATH "$ORIGIN/${_up}")

  add_executable(${target}Dump ${PROJECT_SOURCE_DIR}/src/core/tools/qmltypesdump.cpp)
  target_link_libraries(${target}Dump PRIVATE ${target}Types)
  kov_use_precompiled_header(${target}Types ${target} ${target}Dump)
  # A sanitised build's program reports the libraries' process-lifetime objects as leaks.
  add_custom_command(OUTPUT ${_dir}/plugins.qmltypes
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
      $<TARGET_FILE:${target}Dump> ${_dir}/plugins.qmltypes
    DEPENDS ${target}Dump
    COMMENT "Writing the type information of ${ARG_URI}"
    VERBATIM)
  add_custom_target(${target}TypeInfo ALL DEPENDS ${_dir}/plugins.qmltypes)
  add_dependencies(${target} ${target}TypeInfo)

  file(WRITE ${_dir}/qmldir
    "module ${ARG_URI}\nplugin ${_plugin}\nclassname ${target}Plugin\ntypeinfo plugins.qmltypes\n")

  # The stand-ins' module (Kov.Standins) goes with the stand-ins; a library's is a runtime package
  # of its own (the component <target>), which a QML host imports without the development files.
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/src/")
    set(_component ${target})
    set_property(GLOBAL APPEND PROPERTY KOV_QML_COMPONENTS ${target})
    set_property(GLOBAL PROPERTY KOV_QML_URI_${target} ${ARG_URI})
    list(GET ARG_LIBS 0 _library)
    set_property(GLOBAL PROPERTY KOV_QML_LIBRARY_${target} ${_library})
  else()
    kov_install_components(_runtime _component TARGET ${target} LINKS_QT TRUE STANDIN TRUE)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${KOV_QML_INSTALL_DIR}/${_path} COMPONENT ${_component})
  install(FILES ${_dir}/qmldir ${_dir}/plugins.qmltypes DESTINATION ${KOV_QML_INSTALL_DIR}/${_path}
    COMPONENT ${_component})
endfunction()

# kov_install_components(<runtime variable> <devel variable> TARGET <target> LINKS_QT <bool>
#                        STANDIN <bool>)
# The install components of a target's files, one per Debian package (cmake/KovPackaging.cmake):
# a library of ours has its runtime file in a component named after it (KovCore, one runtime
# package per library and soname) and its development files (headers, CMake package, the link
# without version) in "Devel" (its QML module is a component of its own: kov_add_qml_module), or "DevelCommon" when it links no Qt (the same files
# for both Qt majors, so one package serves both). Everything of the PC stand-ins (libraries,
# headers, programs, examples, samples) is in "Standins", or "StandinsCommon" without Qt: a head
# unit's image never holds them.
function(kov_install_components runtime devel)
  cmake_parse_arguments(ARG "" "TARGET;LINKS_QT;STANDIN" "" ${ARGN})
  set(_common "")
  if(NOT ARG_LINKS_QT)
    set(_common Common)
  endif()
  if(ARG_STANDIN)
    set(${runtime} Standins${_common} PARENT_SCOPE)
    set(${devel} Standins${_common} PARENT_SCOPE)
  else()
    set(${runtime} ${ARG_TARGET} PARENT_SCOPE)
    set(${devel} Devel${_common} PARENT_SCOPE)
  endif()
endfunction()
