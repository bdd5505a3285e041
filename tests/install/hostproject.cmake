# Included by the scripts that configure, build and run host projects against the installed
# prefix: `kov_host_options` holds the options of every such project's configure step and
# `kov_emulator` the command that runs its programs. The projects use the build's compilers (a
# sanitizer's runtime must be the one the libraries were built for); a cross build's projects use
# its toolchain and their programs run through its emulator ("|" kept the emulator's arguments
# apart on the way). Where both Qt majors are installed, a project that finds Qt as the examples do
# (`find_package(QT NAMES Qt6 Qt5 ...)`) is pointed at the build's.
set(kov_host_options -DCMAKE_PREFIX_PATH=${KOV_PREFIX} -DCMAKE_BUILD_TYPE=Release -DQT_DIR=${KOV_QT_DIR})
if(KOV_SANITIZE)
  list(APPEND kov_host_options -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
if(KOV_TOOLCHAIN_FILE)
  get_filename_component(toolchain ${KOV_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${KOV_BINARY_DIR})
  list(APPEND kov_host_options -DCMAKE_TOOLCHAIN_FILE=${toolchain})
else()
  list(APPEND kov_host_options -DCMAKE_C_COMPILER=${KOV_C_COMPILER} -DCMAKE_CXX_COMPILER=${KOV_CXX_COMPILER})
endif()
string(REPLACE "|" ";" kov_emulator "${KOV_EMULATOR}")
