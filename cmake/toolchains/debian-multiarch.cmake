# Shared part of the cross toolchain files: Debian's cross compiler for KOV_TARGET_TRIPLE, the
# target's libraries from the system's multiarch folders (/usr/lib/<triple>, installed as
# "<package>:<arch>"), the build machine's own programs (moc, rcc, python3, pkg-config), and
# qemu-user to run the target's programs (CTest puts CMAKE_CROSSCOMPILING_EMULATOR before each test).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KOV_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KOV_TARGET_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KOV_TARGET_TRIPLE})

# GCC notes, at every standard container iterator passed by value, that older GCC versions passed
# such an argument differently (ARM's parameter passing changed in GCC 7.1 and 9.1); everything
# here is built with one compiler.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# The cross compiler's own folder first, then the system's, where find_package and find_library
# use lib/<triple>; programs are always the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KOV_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KOV_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# The target's loader and libraries are the system's own multiarch ones, so the emulator looks below
# "/".
find_program(KOV_TARGET_QEMU_PROGRAM ${KOV_TARGET_QEMU} NO_CMAKE_FIND_ROOT_PATH)
if(NOT KOV_TARGET_QEMU_PROGRAM)
  set(KOV_TARGET_QEMU_PROGRAM /usr/bin/${KOV_TARGET_QEMU})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KOV_TARGET_QEMU_PROGRAM} -L /)
