# Cross build for 32-bit ARM, hard float (Debian's armhf):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# scripts/test-arm.sh armhf installs what it needs, builds and runs the suite under the emulator.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KOV_TARGET_TRIPLE arm-linux-gnueabihf)
set(KOV_TARGET_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
